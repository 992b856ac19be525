// The conversion of H.264 video: the first SPS gives the coded picture size, and every SPS of
// that size gets the target aspect_ratio_idc in place (Conversion.h; the batches and side files
// are the MPEG conversion's).
#include "core/Conversion.h"
#include "core/avc/SarField.h"
#include "core/avc/SarTable.h"

namespace quadrel {
namespace {

// The header list's words for an SPS without aspect fields.
constexpr const char* kNoAspectInfoName = "no aspect_ratio_info";

int32_t RefusalCode(avc::AspectRefusal refusal) {
  switch (refusal) {
    case avc::AspectRefusal::kNone:
      break;
    case avc::AspectRefusal::kNoAspectInfo:
      return RC_NO_ASPECT_INFO;
    case avc::AspectRefusal::kExtendedSarChange:
      return RC_EXTENDED_SAR;
    case avc::AspectRefusal::kEmulationPrevention:
      return RC_EMULATION_PREVENTION;
  }
  return 0;
}

std::string ListLine(const avc::SpsUnit& unit, const avc::SpsReading& reading) {
  const avc::SequenceParameterSet& sps = reading.sps;
  if (reading.field_bytes == 0) {
    return FormatParameterSetListLine(unit.positions[0], std::nullopt, kNoAspectInfoName);
  }
  return FormatParameterSetListLine(
      reading.field[0].position, sps.aspect_ratio_idc,
      avc::AvcAspectName(sps.aspect_ratio_idc, {sps.sar_width, sps.sar_height}));
}

}  // namespace

int32_t Conversion::PrepareAvc(const FirstSps& first) {
  coded_size_ = avc::CodedSize(first.reading.sps);
  if (listing_) {
    return kGoOn;
  }
  if (job_.target_aspect < 0 || job_.target_aspect > avc::kLastTableAspect) {
    return RC_TARGET_RANGE;
  }
  const avc::AspectChange change =
      avc::PlanAspectChange(first.unit(), first.reading, static_cast<uint8_t>(job_.target_aspect));
  const int32_t refused = RefusalCode(change.refusal);
  return refused != 0 ? refused : kGoOn;
}

bool Conversion::OnSps(const avc::SpsUnit& unit) {
  const auto reading = avc::ReadSps(unit);
  if (!reading) {
    ++headers_left_;  // its size is not known: it may be one of the stream's, left as it was
    return true;
  }
  if (avc::CodedSize(reading->sps) != coded_size_) {
    return true;  // another picture size: not the stream the first SPS set
  }
  const uint64_t position =
      reading->field_bytes > 0 ? reading->field[0].position : unit.positions[0];
  if (listing_) {
    const std::string line = ListLine(unit, reading.value());
    ReportMatch(position, line);
    if (!list_.AppendLine(line)) {
      match_failure_ = RC_SIDE_CREATE;
      return false;
    }
    return true;
  }
  ReportMatch(position, std::string());
  const avc::AspectChange change =
      avc::PlanAspectChange(unit, reading.value(), static_cast<uint8_t>(job_.target_aspect));
  if (change.refusal != avc::AspectRefusal::kNone) {
    ++headers_left_;
    return true;
  }
  // Both bytes of the field go into one batch, their backup lines with them.
  if (pending_count_ + change.count > pending_.size() && !HandOverForMatch()) {
    return false;
  }
  for (size_t k = 0; k < change.count; ++k) {
    const avc::AspectFieldByte& byte = change.bytes[k];
    const bool with_line = Record(byte.position, byte.value, byte.mask);
    pending_[pending_count_++] = {byte.position, change.new_values[k], with_line};
  }
  return pending_count_ < pending_.size() || HandOverForMatch();
}

}  // namespace quadrel
