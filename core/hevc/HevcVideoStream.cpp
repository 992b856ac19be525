/*
 * Supplies the codec-neutral parameter set stream with HEVC's header size, SPS test and readers
 * through one constant table, and recognises a raw HEVC stream from the two header bytes of its
 * first unit.
 */
#include "core/hevc/HevcVideoStream.h"

#include "core/hevc/ConfigurationRecord.h"
#include "core/hevc/NalUnit.h"
#include "core/hevc/SequenceParameterSet.h"
#include "core/nal/ParameterSetStream.h"

namespace quadrel::hevc {
namespace {

constexpr nal::SpsSyntax kHevcSyntax{CodecId::kHevc, "HEVC",   kNalHeaderBytes,
                                     &StartsSps,     &ReadSps, &ReadConfigurationRecord};

}  // namespace

std::unique_ptr<VideoStream> MakeHevcVideoStream() {
  return nal::MakeParameterSetStream(kHevcSyntax);
}

bool BeginsAsHevcStream(std::span<const uint8_t> head) {
  const std::optional<size_t> at = nal::FirstUnitHeader(head);
  // Both header bytes must lie inside `head`, since the layer id spans them.
  if (!at || *at + 1 >= head.size()) {
    return false;
  }
  const uint8_t first = head[*at];
  const uint8_t second = head[*at + 1];
  if (!IsNalHeader(first) || NuhLayerId(first, second) != 0) {
    return false;
  }
  const uint8_t temporal_id_plus1 = NuhTemporalIdPlus1(second);
  // Bytes 42 01 give type 33, layer 0 and temporal id plus one 1: an SPS, accepted.
  switch (NalUnitType(first)) {
    case kNalTypeVps:
    case kNalTypeSps:
    case kNalTypePps:
      return temporal_id_plus1 == 1;
    case kNalTypeAud:
    case kNalTypePrefixSei:
      return temporal_id_plus1 != 0;
    default:
      return false;
  }
}

}  // namespace quadrel::hevc
