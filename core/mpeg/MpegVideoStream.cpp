#include "core/mpeg/MpegVideoStream.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/mpeg/CodeTables.h"
#include "core/mpeg/HeaderListLine.h"
#include "core/mpeg/HeaderMatcher.h"
#include "core/mpeg/SequenceHeaderFinder.h"
#include "core/mpeg/StartCodes.h"

namespace quadrel {
namespace {

constexpr uint8_t kSequenceExtensionId = 0x1;
constexpr uint8_t kAspectField = 0xF0;  // aspect_ratio_information in byte 7
constexpr size_t kPatternBytes = 8;

// The first sequence header of demultiplexed video (00 00 01 B3 and the 8 bytes after it,
// gathered across pieces), then whether a sequence extension (00 00 01 B5, identifier 1) follows
// it. A header broken by a break in the stream is no header; nor is one whose aspect or
// frame-rate code is forbidden (0), which no MPEG video writes (another codec's start code 00 00
// 01 B3, such as MPEG-4's group of VOPs, is no sequence header).
class PayloadStart {
public:
  void Feed(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i, ++fed_) {
      const uint8_t byte = data[i];
      if (extension_next_) {
        extension_ = byte >> 4 == kSequenceExtensionId;
        extension_next_ = false;
      }
      if (captured_ >= kStartCodeBytes && captured_ < header_.size()) {
        header_[captured_++] = byte;
        if (captured_ == kPatternBytes && !Plausible(byte)) {
          captured_ = 0;  // not a sequence header: the search goes on after it
        }
      }
      state_ = state_ << 8 | byte;
      if (captured_ == 0 && state_ == StartCode(kSequenceHeaderCode)) {
        header_ = {0x00, 0x00, 0x01, kSequenceHeaderCode};
        start_ = fed_ - 3;
        captured_ = kStartCodeBytes;
      } else if (has_header() && !extension_ && state_ == StartCode(kExtensionCode)) {
        extension_next_ = true;
      }
    }
  }
  void Break() {
    state_ = 0xFFFFFFFF;
    extension_next_ = false;
    if (!has_header()) {
      captured_ = 0;  // a header broken by missing bytes is no header
    }
  }
  bool has_header() const { return captured_ == header_.size(); }
  bool settled() const { return has_header() && extension_; }
  bool extension() const { return extension_; }
  uint64_t start() const { return start_; }
  const std::array<uint8_t, 12>& header() const { return header_; }

private:
  static bool Plausible(uint8_t byte7) { return (byte7 >> 4) != 0 && (byte7 & 0x0F) != 0; }

  std::array<uint8_t, 12> header_{};
  uint32_t state_ = 0xFFFFFFFF;
  uint64_t fed_ = 0;  // stream index of the next byte
  uint64_t start_ = 0;
  size_t captured_ = 0;
  bool extension_next_ = false;
  bool extension_ = false;
};

class MpegVideoStream final : public VideoStream, private MatchSink {
public:
  MpegVideoStream(HeadReading reading, uint64_t head_limit)
      : reading_(reading), finder_(SequenceHeaderWindow{head_limit, kPatternBytes, false}) {}

  DeclarationKind declaration_kind() const override { return DeclarationKind::kSequenceHeader; }

  bool FeedHead(const PayloadPiece& piece) override {
    if (reading_ == HeadReading::kFileBytes) {
      return finder_.Feed(piece.bytes);
    }
    payload_start_.Feed(piece.bytes.data(), piece.bytes.size());
    return !payload_start_.settled();
  }
  void BreakHead() override {
    if (reading_ == HeadReading::kPayload) {
      payload_start_.Break();
    }
  }
  void EndHead(bool /*end_of_stream*/) override {}
  bool has_start() const override {
    return reading_ == HeadReading::kFileBytes ? finder_.start().has_value()
                                               : payload_start_.has_header();
  }
  uint64_t start_index() const override {
    return reading_ == HeadReading::kFileBytes ? static_cast<uint64_t>(finder_.start().value_or(0))
                                               : payload_start_.start();
  }
  bool head_settled() const override {
    return reading_ == HeadReading::kFileBytes ? has_start() : payload_start_.settled();
  }
  VideoDescription Describe() const override {
    SequenceHeaderFields fields;
    DecodeSequenceHeader(payload_start_.header().data() + kStartCodeBytes, fields);
    return DescribeMpegVideo(fields, payload_start_.extension() ? 2 : 1);
  }

  Ratio SampleAspectOf(int32_t code) const override {
    const VideoDescription video = Describe();
    return MpegSampleAspect(video.mpeg_version, code, video.width, video.height);
  }
  AutomaticChoice AutomaticFor(Ratio shown) const override {
    const VideoDescription video = Describe();
    AutomaticChoice choice = video.automatic;
    if (shown.known() && video.height != 0) {
      choice.code =
          AutomaticTargetForDisplay(video.mpeg_version, static_cast<uint8_t>(video.current_aspect),
                                    video.width * shown.value() / video.height);
    }
    return choice;
  }

  StartRefusal Begin(const ScanSettings& settings, LookBack& look_back) override {
    pattern_ = settings.given_pattern ? *settings.given_pattern : StartPattern();
    target_ = settings.target;
    listing_ = settings.listing;
    look_back_ = &look_back;
    matcher_.emplace(pattern_);  // from here on byte 7 counts with its frame_rate_code only
    return StartRefusal::kNone;
  }
  // Byte 7 of the first header as found: its aspect and frame-rate codes.
  uint8_t FirstLineByte() const override { return pattern_[7]; }
  std::optional<uint8_t> ImpliedFieldMask() const override { return kAspectField; }
  const char* ListTitle() const override { return kSequenceHeaderListTitle; }
  std::optional<std::array<uint8_t, 8>> pattern() const override { return pattern_; }

  bool Feed(const PayloadPiece& piece, SiteSink& sink) override {
    sink_ = &sink;
    buffer_start_ = piece.buffer_start;
    return matcher_->Feed(piece.bytes.data(), piece.bytes.size(), piece.position, *this);
  }
  // The pieces that cannot hold a header are passed over in one search of the run; the others
  // are fed one by one.
  bool FeedRun(std::span<const PayloadPiece> run, SiteSink& sink) override {
    for (;;) {
      run = run.subspan(matcher_->PassOver(run));
      if (run.empty()) {
        return true;
      }
      if (!Feed(run.front(), sink)) {
        return false;
      }
      run = run.subspan(1);
    }
  }
  bool Break(SiteSink& /*sink*/) override {
    matcher_->Reset();
    return true;
  }
  bool End(SiteSink& /*sink*/) override { return true; }

private:
  std::array<uint8_t, 8> StartPattern() const {
    std::array<uint8_t, 8> pattern{};
    if (reading_ == HeadReading::kFileBytes) {
      pattern = finder_.pattern();
    } else {
      std::memcpy(pattern.data(), payload_start_.header().data(), pattern.size());
    }
    return pattern;
  }

  bool OnMatch(const HeaderMatch& match) override {
    AspectSite site;
    site.position = match.position;
    if (listing_) {
      // The four bytes of the current buffer (the packet, or the MiB block of a bare stream) that
      // end at the matched byte; fewer when the buffer starts later.
      std::array<uint8_t, 4> buffer_bytes{};
      size_t count = 0;
      if (match.position >= buffer_start_ + 3) {
        count = look_back_->CopyAside(match.position - 3, buffer_bytes.data(), 4);
      }
      site.list_line = FormatHeaderListLine(match.position, match.header_bytes,
                                            std::span<const uint8_t>(buffer_bytes.data(), count));
    } else {
      // The target in the high four bits, the header's own frame_rate_code in the low four. The
      // header's own byte 7 goes with its position: matching headers need not all carry the
      // first one's aspect code, and the restore must give each its own back.
      const uint8_t former = match.header_bytes[3];
      const auto bits = static_cast<uint8_t>(static_cast<uint32_t>(target_) << 4);
      site.changes[0] = {match.position, former, WithField(former, kAspectField, bits),
                         kAspectField};
      site.change_count = 1;
    }
    return sink_->OnSite(site);
  }

  const HeadReading reading_;
  SequenceHeaderFinder finder_;
  PayloadStart payload_start_;

  std::array<uint8_t, 8> pattern_{};
  int32_t target_ = 0;
  bool listing_ = false;
  LookBack* look_back_ = nullptr;
  std::optional<HeaderMatcher> matcher_;
  SiteSink* sink_ = nullptr;
  uint64_t buffer_start_ = 0;
};

class MpegRecogniser final : public CodecRecogniser {
public:
  CodecId Feed(uint32_t stream, bool restart, std::span<const uint8_t> bytes) override {
    Spot& spot = spots_[stream];
    if (restart) {
      spot = Spot{};
    }
    for (const uint8_t byte : bytes) {
      if (spot.after_code > 0) {
        if (++spot.after_code == kPatternBytes && (byte >> 4) != 0 && (byte & 0x0F) != 0) {
          return CodecId::kMpegVideo;  // byte 7 of a header whose codes can be
        }
        if (spot.after_code == kPatternBytes) {
          spot.after_code = 0;
        }
      }
      spot.state = spot.state << 8 | byte;
      if (spot.after_code == 0 && spot.state == StartCode(kSequenceHeaderCode)) {
        spot.after_code = kStartCodeBytes;
      }
    }
    return CodecId::kNone;
  }

private:
  struct Spot {
    uint32_t state = 0xFFFFFFFF;
    size_t after_code = 0;  // header bytes seen, start code included; 0: none under way
  };
  std::unordered_map<uint32_t, Spot> spots_;
};

}  // namespace

std::unique_ptr<CodecRecogniser> MakeMpegRecogniser() {
  return std::make_unique<MpegRecogniser>();
}

std::unique_ptr<VideoStream> MakeMpegVideoStream(HeadReading reading, uint64_t head_limit) {
  return std::make_unique<MpegVideoStream>(reading, head_limit);
}

const char* MpegAspectName(int32_t mpeg_version, int32_t code) {
  return AspectNameTable(mpeg_version)[static_cast<size_t>(code) & 15u];
}

VideoDescription DescribeMpegVideo(const SequenceHeaderFields& header, int32_t mpeg_version) {
  VideoDescription video;
  video.codec = CodecId::kMpegVideo;
  video.scheme = AspectScheme::kMpegCode;
  video.mpeg_version = mpeg_version;
  video.version_text = std::to_string(mpeg_version);
  video.codec_text = "MPEG-" + video.version_text;
  video.width = static_cast<uint32_t>(header.horizontal_size);
  video.height = static_cast<uint32_t>(header.vertical_size);
  video.frame_rate = kFrameRateNames[header.frame_rate_code & 0x0Fu];
  // The name is a number for every code a stream may carry ("29.97"), not for a reserved one.
  if (video.frame_rate.find_first_not_of("0123456789.") == std::string::npos) {
    video.frames_per_second = std::stod(video.frame_rate);
  }
  video.bit_rate = static_cast<uint64_t>(header.bit_rate_value) * 400;
  video.current_aspect = header.aspect_ratio_information;
  video.automatic.code = AutomaticTarget(mpeg_version, header.aspect_ratio_information);
  return video;
}

std::string FormatHeaderListLine(uint64_t position, const std::array<uint8_t, 4>& header_bytes,
                                 std::span<const uint8_t> buffer_bytes) {
  const bool agree =
      buffer_bytes.size() == 4 && std::memcmp(buffer_bytes.data(), header_bytes.data(), 4) == 0;
  char line[96];
  std::snprintf(line, sizeof line, "%12" PRIu64 " %08" PRIx64 " %02x %02x %02x %02x (%s)", position,
                position, header_bytes[0], header_bytes[1], header_bytes[2], header_bytes[3],
                agree ? "-" : "*");
  return line;
}

}  // namespace quadrel
