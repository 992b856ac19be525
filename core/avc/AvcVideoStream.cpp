#include "core/avc/AvcVideoStream.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "core/avc/NalUnit.h"
#include "core/avc/SarField.h"
#include "core/avc/SarTable.h"
#include "core/avc/SpsScanner.h"

namespace quadrel::avc {
namespace {

// The start code of a byte stream may follow this many zero bytes at most.
constexpr size_t kLeadingBytes = 64;
constexpr uint8_t kLastNalTypeOfTheStandard = 23;
// The header list's words for an SPS without aspect fields.
constexpr const char* kNoAspectInfoName = "no aspect_ratio_info";

// The first SPS of a video stream: its bytes and their file positions, and what it says.
struct FirstSps {
  std::vector<uint8_t> nal;
  std::vector<uint64_t> positions;
  SpsReading reading;

  SpsUnit unit() const { return {nal, positions, false}; }
};

// Takes the first SPS handed to it that is whole (not cut) and reads; the others are passed over.
// Stops the feed once it has one.
class FirstSpsFinder final : public SpsSink {
public:
  bool OnSps(const SpsUnit& unit) override {
    if (found_ || unit.cut) {
      return !found_;
    }
    auto reading = ReadSps(unit);
    if (!reading) {
      return true;
    }
    found_ = FirstSps{{unit.nal.begin(), unit.nal.end()},
                      {unit.positions.begin(), unit.positions.end()},
                      reading.value()};
    return false;
  }
  const std::optional<FirstSps>& found() const { return found_; }

private:
  std::optional<FirstSps> found_;
};

StartRefusal RefusalOf(AspectRefusal refusal) {
  switch (refusal) {
    case AspectRefusal::kNone:
      break;
    case AspectRefusal::kNoAspectInfo:
      return StartRefusal::kNoAspectInfo;
    case AspectRefusal::kExtendedSarChange:
      return StartRefusal::kExtendedSar;
    case AspectRefusal::kEmulationPrevention:
      return StartRefusal::kEmulationPrevention;
  }
  return StartRefusal::kNone;
}

// "25", "29.97", "23.976": three decimals at most, without trailing zeros.
std::string FrameRateText(const FrameRate& rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rate.fps());
  std::string result = text;
  result.erase(result.find_last_not_of('0') + 1);
  if (result.back() == '.') {
    result.pop_back();
  }
  return result;
}

std::string ListLine(const SpsUnit& unit, const SpsReading& reading) {
  const SequenceParameterSet& sps = reading.sps;
  if (reading.field_bytes == 0) {
    return FormatParameterSetListLine(unit.positions[0], std::nullopt, kNoAspectInfoName);
  }
  return FormatParameterSetListLine(
      reading.field[0].position, sps.aspect_ratio_idc,
      AvcAspectName(sps.aspect_ratio_idc, {sps.sar_width, sps.sar_height}));
}

class AvcVideoStream final : public VideoStream, private SpsSink {
public:
  DeclarationKind declaration_kind() const override { return DeclarationKind::kParameterSet; }

  bool FeedHead(const PayloadPiece& piece) override {
    if (!finder_.found()) {
      scanner_.Feed(piece.bytes.data(), piece.bytes.size(), piece.position, finder_);
    }
    return !finder_.found();
  }
  void BreakHead() override {
    if (!finder_.found()) {
      scanner_.Break(finder_);  // a unit cut here does not count
    }
  }
  void EndHead(bool end_of_stream) override {
    if (!finder_.found()) {
      scanner_.Break(finder_, end_of_stream);
    }
  }
  bool has_start() const override { return finder_.found().has_value(); }
  uint64_t start_index() const override { return first().positions.front(); }
  bool head_settled() const override { return has_start(); }
  VideoDescription Describe() const override;

  StartRefusal Begin(const ScanSettings& settings, LookBack& /*look_back*/) override {
    coded_size_ = CodedSize(first().reading.sps);
    target_ = settings.target;
    listing_ = settings.listing;
    scanner_ = SpsScanner();
    if (listing_) {
      return StartRefusal::kNone;
    }
    if (target_ < 0 || target_ > kLastTableAspect) {
      return StartRefusal::kTargetRange;
    }
    const AspectChange change =
        PlanAspectChange(first().unit(), first().reading, static_cast<uint8_t>(target_));
    return RefusalOf(change.refusal);
  }
  // The former value of the first SPS's first field byte.
  uint8_t FirstLineByte() const override { return first().reading.field[0].value; }
  std::optional<uint8_t> ImpliedFieldMask() const override { return std::nullopt; }
  const char* ListTitle() const override { return kParameterSetListTitle; }

  bool Feed(const PayloadPiece& piece, SiteSink& sink) override {
    sink_ = &sink;
    return scanner_.Feed(piece.bytes.data(), piece.bytes.size(), piece.position, *this);
  }
  bool Break(SiteSink& sink) override {
    sink_ = &sink;
    return scanner_.Break(*this);  // the SPS being gathered ends here, cut
  }
  bool End(SiteSink& sink) override {
    sink_ = &sink;
    return scanner_.Break(*this, /*end_of_stream=*/true);
  }

private:
  const FirstSps& first() const { return *finder_.found(); }

  // Each SPS of the stream: matched by its coded size, listed or changed.
  bool OnSps(const SpsUnit& unit) override {
    AspectSite site;
    const auto reading = ReadSps(unit);
    if (!reading) {
      // Its size is not known: it may be one of the stream's, left as it was.
      site.kind = AspectSite::Kind::kUnread;
      return sink_->OnSite(site);
    }
    if (CodedSize(reading->sps) != coded_size_) {
      return true;  // another picture size: not the stream the first SPS set
    }
    site.position = reading->field_bytes > 0 ? reading->field[0].position : unit.positions[0];
    if (listing_) {
      site.list_line = ListLine(unit, reading.value());
      return sink_->OnSite(site);
    }
    const AspectChange change =
        PlanAspectChange(unit, reading.value(), static_cast<uint8_t>(target_));
    if (change.refusal != AspectRefusal::kNone) {
      site.kind = AspectSite::Kind::kLeft;
      return sink_->OnSite(site);
    }
    for (size_t k = 0; k < change.count; ++k) {
      const AspectFieldByte& byte = change.bytes[k];
      site.changes[k] = {byte.position, byte.value, change.new_values[k], byte.mask};
    }
    site.change_count = change.count;
    return sink_->OnSite(site);
  }

  SpsScanner scanner_;
  FirstSpsFinder finder_;
  PictureSize coded_size_;
  int32_t target_ = 0;
  bool listing_ = false;
  SiteSink* sink_ = nullptr;
};

VideoDescription AvcVideoStream::Describe() const {
  const SequenceParameterSet& sps = first().reading.sps;
  const PictureSize cropped = CroppedSize(sps);
  const SampleAspect extended{sps.sar_width, sps.sar_height};
  const AvcTarget automatic = AvcAutomaticTarget(cropped, sps.aspect_ratio_idc, extended);
  VideoDescription video;
  video.codec = CodecId::kAvc;
  video.scheme = AspectScheme::kTableE1;
  video.version_text = "H.264";
  video.codec_text = "H.264";
  video.width = cropped.width;
  video.height = cropped.height;
  video.frame_rate = sps.frame_rate ? FrameRateText(*sps.frame_rate) : "?";
  if (sps.frame_rate) {
    video.frames_per_second = sps.frame_rate->fps();
  }
  video.bit_rate = sps.bit_rate;
  video.current_aspect = sps.aspect_ratio_idc;
  video.extended_width = extended.width;
  video.extended_height = extended.height;
  video.automatic.code = automatic.aspect_ratio_idc;
  if (automatic.kind == AvcTarget::Kind::kNoEntry) {
    video.automatic.kind = AutomaticChoice::Kind::kNoEntry;
    video.automatic.wanted = automatic.wanted;
  }
  video.no_aspect_info = !sps.aspect_ratio_info_present_flag;
  return video;
}

}  // namespace

std::unique_ptr<VideoStream> MakeAvcVideoStream() {
  return std::make_unique<AvcVideoStream>();
}

bool BeginsAsAvcStream(std::span<const uint8_t> head) {
  size_t zeros = 0;
  while (zeros < head.size() && zeros < kLeadingBytes && head[zeros] == 0) {
    ++zeros;
  }
  if (zeros < 2 || zeros + 1 >= head.size() || head[zeros] != 0x01) {
    return false;
  }
  const uint8_t header = head[zeros + 1];
  const uint8_t type = NalUnitType(header);
  return IsNalHeader(header) && type >= 1 && type <= kLastNalTypeOfTheStandard;
}

std::string FormatParameterSetListLine(uint64_t position, std::optional<uint8_t> aspect_ratio_idc,
                                       const std::string& aspect_name) {
  char line[128];
  const std::string value = aspect_ratio_idc ? std::to_string(*aspect_ratio_idc) : "-";
  std::snprintf(line, sizeof line, "%12" PRIu64 " %08" PRIx64 " %3s %s", position, position,
                value.c_str(), aspect_name.c_str());
  return line;
}

}  // namespace quadrel::avc
