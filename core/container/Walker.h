// Container walkers: each one knows one container's structure and hands the video it carries to
// a PayloadSink, as pieces of payload with their file positions. The sink (the conversion) knows
// no container: it matches headers, keeps side files and talks to the front end.
//
// How a walker talks to its sink:
// - OnPayload: video payload in stream order. The bytes of one piece lie one after another in the
//   file from `position` on; between two pieces there may be a gap of other bytes (packet
//   headers, other streams, other transport packets). A sequence header split over pieces is
//   still found, at the file position of its byte 7. Each piece carries its context:
//   `buffer_start`, the first file position of the walker's current buffer (a program-stream
//   packet, a bare stream's MiB block, a transport packet's payload), whose bytes up to a matched
//   byte the header list compares (reading them back with ByteSource::CopyAside); and
//   `percent_position`, the position a match in this piece counts its percent from (empty: the
//   match's own position).
// - OnDiscontinuity: the video stream is broken here (lost packets, a continuity error). The sink
//   forgets its partial header, so that no header is assembled from bytes on both sides.
// - StopRequested and StepReached: polled per walk step, in that order (StopRequested first, then,
//   unless the walk ends there, StepReached with the step's file position for progress and event
//   pumping); long searches within a step poll StopRequested once per MiB.
// - Structure errors come back as values in WalkResult, never through the sink.
//
// A new container is a new walker (a class derived from ContainerWalker) and a test in
// OpenContainer that recognises it; nothing in the conversion changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/base/Expected.h"
#include "core/container/Container.h"
#include "core/container/TransportStream.h"
#include "core/io/ByteSource.h"

namespace quadrel {

struct PayloadPiece {
  std::span<const uint8_t> bytes;            // one run of file bytes
  uint64_t position = 0;                     // file position of bytes[0]
  uint64_t buffer_start = 0;                 // first file position of the walker's current buffer
  std::optional<uint64_t> percent_position;  // empty: a match counts from its own position
};

class PayloadSink {
public:
  virtual ~PayloadSink() = default;
  // False stops the walk (the sink keeps its own reason); the walk ends kConsumerStopped.
  virtual bool OnPayload(const PayloadPiece& piece) = 0;
  virtual void OnDiscontinuity() = 0;
  // True once the walk is to stop; it then ends kEnded.
  virtual bool StopRequested() = 0;
  virtual void StepReached(uint64_t position) = 0;
};

enum class WalkEnd {
  kEnded,            // the end of the file, or a stop
  kReadFailed,       // a read of the file failed (or it was cut shorter meanwhile)
  kNoStartCode,      // no start code where the structure needs one
  kSearchLimit,      // the area search found no start code within its limit
  kConsumerStopped,  // the sink's OnPayload returned false
};

struct WalkResult {
  WalkEnd end = WalkEnd::kEnded;
  // kNoStartCode: the position after the four bytes examined; kSearchLimit: the first position
  // not tested.
  uint64_t fail_position = 0;
  // kNoStartCode: the first three bytes found there (zeros past the end of the file).
  std::array<uint8_t, 3> found{};
};

struct WalkOptions {
  bool area_search = false;          // search forward for a start code where none stands
  uint32_t header_search_limit = 0;  // the area search tests at most limit - 1 positions per step
};

// The first sequence header of the video: where it starts in the stream the search was fed, and
// its eight bytes (the conversion's pattern).
struct FirstHeader {
  int64_t start = 0;
  std::array<uint8_t, 8> pattern{};
};

enum class FirstHeaderError { kReadFailed, kNone };

enum class TsSearch;  // core/container/TsProbe.h
// A transport-stream search's outcome as a first-header error: kNotFound is kNone, kReadFailed
// is kReadFailed; nullopt for kFound.
std::optional<FirstHeaderError> FirstHeaderErrorOf(TsSearch search);

class ContainerWalker {
public:
  explicit ContainerWalker(ByteSource& source) : source_(source) {}
  virtual ~ContainerWalker() = default;
  ContainerWalker(const ContainerWalker&) = delete;
  ContainerWalker& operator=(const ContainerWalker&) = delete;

  virtual ContainerKind kind() const = 0;

  // The first sequence header within `window` of the video stream. This default searches the
  // file's own bytes from position 0 (right for containers whose headers lie whole in the file
  // within the window: program and bare streams); a walker whose video is split over packets
  // feeds a SequenceHeaderFinder its payload instead.
  virtual Expected<FirstHeader, FirstHeaderError> FindFirstHeader(
      const SequenceHeaderWindow& window);

  // Walks the whole file from position 0, handing its video to `sink`.
  virtual WalkResult Walk(PayloadSink& sink) = 0;

protected:
  // Hands the file bytes [begin, end) to `sink` as pieces of one buffer. kEnded when all went,
  // else kReadFailed or kConsumerStopped.
  WalkEnd HandOver(PayloadSink& sink, uint64_t begin, uint64_t end, uint64_t buffer_start,
                   std::optional<uint64_t> percent_position);

  ByteSource& source_;
};

// The file's first sequence header within `window`, searched over the file's own bytes.
Expected<FirstHeader, FirstHeaderError> FindFirstHeaderInFile(ByteSource& source,
                                                              const SequenceHeaderWindow& window);

// The walker of a program stream: packs and packets; the payload of stream 0xE0 is the video.
std::unique_ptr<ContainerWalker> MakeProgramStreamWalker(ByteSource& source,
                                                         const WalkOptions& options);
// The walker of a bare video stream: every byte is video, handed over in MiB blocks.
std::unique_ptr<ContainerWalker> MakeBareStreamWalker(ByteSource& source);
// The walker of a transport stream: the payload of one video PID (TsProbe.h finds it), handed
// over packet by packet, with a discontinuity wherever bytes of it are missing.
std::unique_ptr<ContainerWalker> MakeTransportStreamWalker(ByteSource& source,
                                                           const TsVideoStream& stream);

// A file made ready to walk: its walker and the pattern the conversion matches.
struct OpenedContainer {
  std::unique_ptr<ContainerWalker> walker;
  FirstHeader first_header;
};

// Recognises the container of the file behind `source` and finds its first sequence header in
// the conversion's window. A transport stream (DetectTransportStreamFile) is told first; its
// first header is the video stream's, looked for in its first 4 MiB (kNone also when it holds
// no MPEG-1/MPEG-2 video). Otherwise a file whose first sequence header starts at byte 0 is a
// bare stream, any other a program stream.
Expected<OpenedContainer, FirstHeaderError> OpenContainer(ByteSource& source,
                                                          const WalkOptions& options);

}  // namespace quadrel
