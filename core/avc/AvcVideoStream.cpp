/*
 * Plugs H.264's header size, SPS test and readers into the parameter set stream shared with other
 * codecs, and recognises a raw H.264 stream by its first NAL unit header.
 */
#include "core/avc/AvcVideoStream.h"

#include "core/avc/ConfigurationRecord.h"
#include "core/avc/NalUnit.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/nal/ParameterSetStream.h"

namespace quadrel::avc {
namespace {

constexpr uint8_t kLastNalTypeOfTheStandard = 23;

// H.264's NAL unit header, SPS and configuration record (avcC).
constexpr nal::SpsSyntax kAvcSyntax{CodecId::kAvc, "H.264",  kNalHeaderBytes,
                                    &StartsSps,    &ReadSps, &ReadConfigurationRecord};

}  // namespace

std::unique_ptr<VideoStream> MakeAvcVideoStream() {
  return nal::MakeParameterSetStream(kAvcSyntax);
}

bool BeginsAsAvcStream(std::span<const uint8_t> head) {
  const std::optional<size_t> at = nal::FirstUnitHeader(head);
  if (!at) {
    return false;
  }
  const uint8_t header = head[*at];
  const uint8_t type = NalUnitType(header);
  // 67 hex has type 7 and passes; B3 hex fails on its top bit, and 00 on type 0.
  return IsNalHeader(header) && type >= 1 && type <= kLastNalTypeOfTheStandard;
}

}  // namespace quadrel::avc
