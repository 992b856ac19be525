// The face every codec offers the rest of Quadrel. A codec knows its video syntax and nothing of
// containers: it is handed the video's bytes as pieces with their file positions (a container's
// payload, or a file's own bytes), finds the headers or parameter sets that declare the aspect,
// reads them, names their aspect codes, picks the automatic target, and says which bits of which
// bytes change. Where codecs and containers are paired (core/Pairing.h) a codec is registered once.
//
// One VideoStream reads one video stream, in two phases:
// - the head: FeedHead with the stream's first bytes, BreakHead where bytes of it are missing,
//   EndHead where the head (or the stream) ends, until it has its start: the first declaration of
//   the aspect (the first sequence header, the first SPS). Describe() then tells the analysis what
//   the stream is.
// - the scan (a conversion or listing): Begin with the job, then the whole stream again from its
//   first byte through Feed, Break and End; each declaration that belongs to the stream (of the
//   start's picture size and rate) goes to the SiteSink with the bytes its change takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/media/Codec.h"
#include "core/media/FieldChange.h"
#include "core/media/Payload.h"
#include "core/media/Ratio.h"

namespace quadrel {

// The head of a program or bare stream, in which its first declaration must lie: the first MiB (or
// the whole stream when it is shorter).
inline constexpr uint64_t kFileHeadBytes = 1048576;

// What a codec is fed while it looks for a stream's start.
enum class HeadReading {
  // The file's own bytes from position 0, other streams' bytes among them (a program or bare
  // stream): the start is the first declaration that lies whole within the bytes fed, and only
  // what the scan matches against is needed of it.
  kFileBytes,
  // The video's own payload (demultiplexed): the start is the first whole declaration that can be
  // one, and what follows it that describes the stream is read too.
  kPayload,
};

// How a codec numbers and names its aspect codes.
enum class AspectScheme : uint8_t {
  kMpegCode,  // aspect_ratio_information, 0-15; its names depend on the MPEG version
  kTableE1,   // aspect_ratio_idc of table E-1, 0-16 (255: Extended_SAR)
};

// What the automatic rule says of a stream.
struct AutomaticChoice {
  enum class Kind {
    kTarget,   // `code` is the target (which may be the current code)
    kNoEntry,  // 4:3 or 16:9, but no code gives the other shape: the user must choose
  };
  Kind kind = Kind::kTarget;
  int32_t code = 0;
  const char* wanted = nullptr;  // kNoEntry: the shape looked for, "16:9" or "4:3"
};

// What the analysis shows of a video stream, whatever its codec.
struct VideoDescription {
  CodecId codec = CodecId::kNone;
  AspectScheme scheme = AspectScheme::kMpegCode;
  int32_t mpeg_version = 0;  // 1 or 2 for MPEG video; 0 for the others
  // The version cell of the window program's row and the information line's first word: "1"
  // or "2" with "MPEG-1" or "MPEG-2"; "H.264" with "H.264", "HEVC" with "HEVC".
  std::string version_text;
  std::string codec_text;
  uint32_t width = 0;  // the picture shown
  uint32_t height = 0;
  std::string frame_rate;                   // "29.97", "25"; "?" where the stream does not say
  std::optional<double> frames_per_second;  // the same as a number, where it is one
  std::optional<uint64_t> bit_rate;         // the bit rate it declares, in bit/s
  int32_t current_aspect = 0;
  // The current Extended_SAR ratio (table E-1's 255), for its name.
  uint16_t extended_width = 0;
  uint16_t extended_height = 0;
  AutomaticChoice automatic;
  // The first declaration says nothing of the aspect (an SPS without aspect fields): it cannot be
  // converted in place.
  bool no_aspect_info = false;
};

// What declares a codec's aspect: what the analysis says is missing when a stream has none.
enum class DeclarationKind {
  kSequenceHeader,
  kParameterSet,
};

// Why a stream's first declaration cannot take the target; nothing is created or changed then.
enum class StartRefusal {
  kNone,
  kNoAspectInfo,         // it declares no aspect (no VUI, or no aspect fields)
  kExtendedSar,          // to or from Extended_SAR: its ratio fields would come or go
  kEmulationPrevention,  // the new bytes would need other emulation prevention
  kTargetRange,          // the target is none of the codec's codes
};

// The conversion's settings for one scan.
struct ScanSettings {
  int32_t target = 0;    // the new aspect code
  bool listing = false;  // list the declarations, change nothing
  // MPEG video: the eight header bytes to match in place of the stream's own first sequence header
  // (a later part of a stream cut into files takes the first part's). Other codecs ignore it.
  std::optional<std::array<uint8_t, 8>> given_pattern;
};

// Reads file bytes that lie before a find, for a header list line that compares them (a codec
// sees only the pieces it is fed).
class LookBack {
public:
  virtual ~LookBack() = default;
  // Copies up to `count` bytes from file position `position` on; returns how many.
  virtual size_t CopyAside(uint64_t position, uint8_t* out, size_t count) = 0;
};

// One declaration of the aspect found by a scan.
struct AspectSite {
  enum class Kind {
    kChange,  // of the stream: `changes` take it to the target (or, listing, `list_line` lists it)
    kLeft,    // of the stream, but it cannot take the target in place: left as it is, counted
    kUnread,  // it could not be read, so whether it is of the stream is not known: left, counted
  };
  Kind kind = Kind::kChange;
  uint64_t position = 0;  // where its progress counts from and where its list line points
  std::string list_line;  // its header list line, when listing
  // The bytes of the change to the target, in file order (none when listing).
  std::array<FieldChange, 2> changes{};
  size_t change_count = 0;
};

class SiteSink {
public:
  virtual ~SiteSink() = default;
  // Each site, in stream order. False stops the Feed, Break or End that called it.
  virtual bool OnSite(const AspectSite& site) = 0;
};

// Recognises a codec by its bytes, for video a container carries without naming its codec (a
// transport stream whose maps list it as private data): fed the payload of each of the
// container's streams (keyed by the container's own number for it: a PID), it names the codec
// once the bytes show one.
class CodecRecogniser {
public:
  virtual ~CodecRecogniser() = default;
  // The next payload bytes of `stream`, in order; `restart` when they do not follow the ones fed
  // before (a new packet of the stream's own framing, or bytes lost between). The codec they show,
  // or kNone so far.
  virtual CodecId Feed(uint32_t stream, bool restart, std::span<const uint8_t> bytes) = 0;
};

class VideoStream {
public:
  virtual ~VideoStream() = default;

  virtual DeclarationKind declaration_kind() const = 0;

  // --- The head.
  // The stream's next bytes; false once the start is settled (found, or none within the head).
  virtual bool FeedHead(const PayloadPiece& piece) = 0;
  // Bytes of the stream are missing here: nothing is pieced together across.
  virtual void BreakHead() = 0;
  // The head ends here; `end_of_stream` when the stream itself ends (a unit at the end is whole).
  virtual void EndHead(bool end_of_stream) = 0;
  // Whether the head held the start.
  virtual bool has_start() const = 0;
  // Where the start begins in the bytes fed (its first byte's index among them).
  virtual uint64_t start_index() const = 0;
  // Whether the head has told all it can (the start and what follows it that the description
  // uses): the feeding can stop.
  virtual bool head_settled() const = 0;
  // What the stream is, from its start (after has_start()).
  virtual VideoDescription Describe() const = 0;
  // For a container that declares the aspect beside the stream (after has_start()): the sample
  // aspect that code `code` gives the stream's picture, 0:0 where the code names none
  // (unspecified, reserved); and the automatic rule applied to the aspect players show, `shown`
  // (the container's sample aspect), in place of the stream's own.
  virtual Ratio SampleAspectOf(int32_t code) const = 0;
  virtual AutomaticChoice AutomaticFor(Ratio shown) const = 0;

  // --- The scan.
  // Takes the job: kNone, or why the start cannot take the target. `look_back` reads bytes before
  // a find for the list lines; it must outlive the scan.
  virtual StartRefusal Begin(const ScanSettings& settings, LookBack& look_back) = 0;
  // The backup file's first line: the start's byte that a restore of an old-style line gives back.
  virtual uint8_t FirstLineByte() const = 0;
  // The bits of a field that a backup line of one or two numbers stands for (a sequence header's
  // aspect code); none when every line names its bits.
  virtual std::optional<uint8_t> ImpliedFieldMask() const = 0;
  // The header list file's title, after the video's path.
  virtual const char* ListTitle() const = 0;
  // MPEG video: the pattern matched (the given one, or the start's). Others: none.
  virtual std::optional<std::array<uint8_t, 8>> pattern() const { return std::nullopt; }

  // --- Video a container carries as NAL units with a length before each (MP4, Matroska): the
  // configuration record comes first (PieceFraming::kConfiguration), then the units the
  // container hands whole (kUnit), in both the head and the scan.
  // The bytes of the length before each unit, known once the configuration record was fed; 0 for
  // a codec without NAL units.
  virtual uint32_t unit_length_size() const { return 0; }
  // Whether the unit that begins with `header` (its first bytes, as many as the container has:
  // at least two) is one the codec reads (a parameter set). The container hands such units whole
  // and steps over the others without reading them.
  virtual bool WantsUnit(std::span<const uint8_t> /*header*/) const { return false; }
  virtual bool Feed(const PayloadPiece& piece, SiteSink& sink) = 0;
  // A run of pieces that follow each other in the stream with no break between (see
  // PayloadPiece), their bytes lying in one buffer at rising addresses (the gaps between them
  // are other bytes of that buffer, which a search may run through as long as it counts only
  // what lies in the pieces). A codec may search such a run as one stretch; by default each
  // piece is fed in turn. The result is the same as Feed on each: false when a find stopped it.
  virtual bool FeedRun(std::span<const PayloadPiece> run, SiteSink& sink) {
    for (const PayloadPiece& piece : run) {
      if (!Feed(piece, sink)) {
        return false;
      }
    }
    return true;
  }
  virtual bool Break(SiteSink& sink) = 0;
  virtual bool End(SiteSink& sink) = 0;
};

}  // namespace quadrel
