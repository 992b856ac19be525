#include "core/nal/ParameterSetStream.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/base/TextFormat.h"
namespace quadrel::nal {
namespace {

// The start code of a byte stream may follow this many zero bytes at most.
constexpr size_t kLeadingBytes = 64;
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
  explicit FirstSpsFinder(const SpsSyntax& syntax) : syntax_(syntax) {}

  bool OnSps(const SpsUnit& unit) override {
    if (found_ || unit.cut) {
      return !found_;
    }
    auto reading = syntax_.read(unit);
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
  const SpsSyntax& syntax_;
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

// What the automatic rule's answer means to the analysis.
AutomaticChoice ChoiceOf(const AspectIdcTarget& target) {
  AutomaticChoice choice;
  choice.code = target.aspect_ratio_idc;
  if (target.kind == AspectIdcTarget::Kind::kNoEntry) {
    choice.kind = AutomaticChoice::Kind::kNoEntry;
    choice.wanted = target.wanted;
  }
  return choice;
}

std::string ListLine(const SpsUnit& unit, const SpsReading& reading) {
  const SpsFacts& sps = reading.sps;
  if (reading.field_bytes == 0) {
    return FormatParameterSetListLine(unit.positions[0], std::nullopt, kNoAspectInfoName);
  }
  return FormatParameterSetListLine(
      reading.field[0].position, sps.aspect_ratio_idc,
      AspectIdcName(sps.aspect_ratio_idc, {sps.sar_width, sps.sar_height}));
}

// Hands the SPS units of a piece to `sink` as its framing has them: a byte stream to the scanner,
// a configuration record's SPS units and a whole unit as they stand. False when the sink stopped.
class PieceReader {
public:
  explicit PieceReader(const SpsSyntax& syntax) : syntax_(syntax), scanner_(syntax.is_sps) {}

  bool Read(const PayloadPiece& piece, SpsSink& sink) {
    switch (piece.framing) {
      case PieceFraming::kByteStream:
        return scanner_.Feed(piece.bytes.data(), piece.bytes.size(), piece.position, sink);
      case PieceFraming::kConfiguration:
        return ReadConfiguration(piece, sink);
      case PieceFraming::kUnit:
        return piece.bytes.empty() || !syntax_.is_sps(piece.bytes[0]) ||
               Deliver(piece, 0, piece.bytes.size(), sink);
    }
    return true;
  }
  // A run of pieces (VideoStream::FeedRun): those in which the byte stream's scanner finds no
  // start code are passed over in one search of the run; the others are read one by one.
  bool ReadRun(std::span<const PayloadPiece> run, SpsSink& sink) {
    for (;;) {
      run = run.subspan(scanner_.PassOver(run));
      if (run.empty()) {
        return true;
      }
      if (!Read(run.front(), sink)) {
        return false;
      }
      run = run.subspan(1);
    }
  }
  // A break in a byte stream, or its end.
  bool Break(SpsSink& sink, bool end_of_stream) { return scanner_.Break(sink, end_of_stream); }
  // Forgets the byte stream fed so far; what a configuration record said is kept.
  void Restart() { scanner_ = SpsScanner(syntax_.is_sps); }
  uint32_t unit_length_size() const { return unit_length_size_; }

private:
  bool ReadConfiguration(const PayloadPiece& piece, SpsSink& sink) {
    if (syntax_.read_configuration == nullptr) {
      return true;
    }
    const ConfigurationRecord record = syntax_.read_configuration(piece.bytes);
    unit_length_size_ = record.unit_length_size;
    for (const ConfigurationRecord::Unit& unit : record.sps) {
      if (!Deliver(piece, unit.offset, unit.size, sink)) {
        return false;
      }
    }
    return true;
  }
  // The unit of `size` bytes from `offset` on in the piece; as in a byte stream, one longer than
  // kMaxSpsBytes is read up to there and counts as cut.
  bool Deliver(const PayloadPiece& piece, size_t offset, size_t size, SpsSink& sink) {
    const size_t taken = std::min(size, kMaxSpsBytes);
    positions_.resize(taken);
    std::iota(positions_.begin(), positions_.end(), piece.position + offset);
    return sink.OnSps({piece.bytes.subspan(offset, taken), positions_, /*cut=*/taken < size});
  }

  const SpsSyntax& syntax_;
  SpsScanner scanner_;
  uint32_t unit_length_size_ = 0;
  std::vector<uint64_t> positions_;
};

class ParameterSetStream final : public VideoStream, private SpsSink {
public:
  explicit ParameterSetStream(const SpsSyntax& syntax)
      : syntax_(syntax), reader_(syntax), finder_(syntax) {}

  DeclarationKind declaration_kind() const override { return DeclarationKind::kParameterSet; }

  bool FeedHead(const PayloadPiece& piece) override {
    if (!finder_.found()) {
      reader_.Read(piece, finder_);
    }
    return !finder_.found();
  }
  void BreakHead() override {
    if (!finder_.found()) {
      reader_.Break(finder_, false);  // a unit cut here does not count
    }
  }
  void EndHead(bool end_of_stream) override {
    if (!finder_.found()) {
      reader_.Break(finder_, end_of_stream);
    }
  }
  bool has_start() const override { return finder_.found().has_value(); }
  uint64_t start_index() const override { return first().positions.front(); }
  bool head_settled() const override { return has_start(); }
  VideoDescription Describe() const override;
  Ratio SampleAspectOf(int32_t code) const override;
  AutomaticChoice AutomaticFor(Ratio shown) const override;

  StartRefusal Begin(const ScanSettings& settings, LookBack& /*look_back*/) override {
    coded_size_ = first().reading.sps.coded;
    target_ = settings.target;
    listing_ = settings.listing;
    reader_.Restart();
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

  uint32_t unit_length_size() const override { return reader_.unit_length_size(); }
  bool WantsUnit(std::span<const uint8_t> header) const override {
    return header.size() >= syntax_.header_bytes && syntax_.is_sps(header[0]);
  }
  bool Feed(const PayloadPiece& piece, SiteSink& sink) override {
    sink_ = &sink;
    return reader_.Read(piece, *this);
  }
  bool FeedRun(std::span<const PayloadPiece> run, SiteSink& sink) override {
    sink_ = &sink;
    return reader_.ReadRun(run, *this);
  }
  bool Break(SiteSink& sink) override {
    sink_ = &sink;
    return reader_.Break(*this, false);  // the SPS being gathered ends here, cut
  }
  bool End(SiteSink& sink) override {
    sink_ = &sink;
    return reader_.Break(*this, /*end_of_stream=*/true);
  }

private:
  const FirstSps& first() const { return *finder_.found(); }

  // Each SPS of the stream: matched by its coded size, listed or changed.
  bool OnSps(const SpsUnit& unit) override {
    AspectSite site;
    const auto reading = syntax_.read(unit);
    if (!reading && reading.error() == SpsError::kOtherLayer) {
      return true;  // another layer's: not the stream the first SPS set
    }
    if (!reading) {
      // Its size is not known: it may be one of the stream's, left as it was.
      site.kind = AspectSite::Kind::kUnread;
      return sink_->OnSite(site);
    }
    if (reading->sps.coded != coded_size_) {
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

  const SpsSyntax& syntax_;
  PieceReader reader_;
  FirstSpsFinder finder_;
  PictureSize coded_size_;
  int32_t target_ = 0;
  bool listing_ = false;
  SiteSink* sink_ = nullptr;
};

VideoDescription ParameterSetStream::Describe() const {
  const SpsFacts& sps = first().reading.sps;
  const SampleAspect extended{sps.sar_width, sps.sar_height};
  const AspectIdcTarget automatic = AutomaticAspectIdc(sps.cropped, sps.aspect_ratio_idc, extended);
  VideoDescription video;
  video.codec = syntax_.codec;
  video.scheme = AspectScheme::kTableE1;
  video.version_text = syntax_.name;
  video.codec_text = syntax_.name;
  video.width = sps.cropped.width;
  video.height = sps.cropped.height;
  video.frame_rate = sps.frame_rate ? FormatRate(*sps.frame_rate) : "?";
  video.frames_per_second = sps.frame_rate;
  video.bit_rate = sps.bit_rate;
  video.current_aspect = sps.aspect_ratio_idc;
  video.extended_width = extended.width;
  video.extended_height = extended.height;
  video.automatic = ChoiceOf(automatic);
  video.no_aspect_info = !sps.aspect_ratio_info_present_flag;
  return video;
}

Ratio ParameterSetStream::SampleAspectOf(int32_t code) const {
  const SpsFacts& sps = first().reading.sps;
  if (code < 0 || code > kExtendedSar) {
    return {};
  }
  // Only the current value can be Extended_SAR; its ratio is the stream's own.
  const SampleAspect extended =
      code == sps.aspect_ratio_idc ? SampleAspect{sps.sar_width, sps.sar_height} : SampleAspect{};
  const SampleAspect sample = nal::SampleAspectOf(static_cast<uint8_t>(code), extended);
  return sample.known() ? Ratio{sample.width, sample.height} : Ratio{};
}

AutomaticChoice ParameterSetStream::AutomaticFor(Ratio shown) const {
  const SpsFacts& sps = first().reading.sps;
  std::optional<double> display;
  if (shown.known() && sps.cropped.height != 0) {
    display = sps.cropped.width * shown.value() / sps.cropped.height;
  }
  return ChoiceOf(AutomaticAspectIdcFor(sps.cropped, sps.aspect_ratio_idc, display));
}

}  // namespace

std::unique_ptr<VideoStream> MakeParameterSetStream(const SpsSyntax& syntax) {
  return std::make_unique<ParameterSetStream>(syntax);
}

std::optional<size_t> FirstUnitHeader(std::span<const uint8_t> head) {
  size_t zeros = 0;
  while (zeros < head.size() && zeros < kLeadingBytes && head[zeros] == 0) {
    ++zeros;
  }
  if (zeros < 2 || zeros + 1 >= head.size() || head[zeros] != 0x01) {
    return std::nullopt;
  }
  return zeros + 1;
}

std::string FormatParameterSetListLine(uint64_t position, std::optional<uint8_t> aspect_ratio_idc,
                                       const std::string& aspect_name) {
  char line[128];
  const std::string value = aspect_ratio_idc ? std::to_string(*aspect_ratio_idc) : "-";
  std::snprintf(line, sizeof line, "%12" PRIu64 " %08" PRIx64 " %3s %s", position, position,
                value.c_str(), aspect_name.c_str());
  return line;
}

}  // namespace quadrel::nal
