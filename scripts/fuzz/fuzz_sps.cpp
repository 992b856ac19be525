// The H.264 SPS reading over arbitrary bytes: scripts/fuzz/SpsProperties.h's input and properties
// with H.264's NAL unit header and SPS.
#include <cstdint>
#include <span>

#include "core/avc/NalUnit.h"
#include "core/avc/SequenceParameterSet.h"
#include "scripts/fuzz/SpsProperties.h"

namespace {

using namespace quadrel;
using namespace quadrel::avc;

void ParseRbsp(std::span<const uint8_t> rbsp) {
  (void)ParseSequenceParameterSet(rbsp);
}

// Everything the parser reads, but the aspect field's value.
bool SameApartFromAspect(std::span<const uint8_t> a_nal, std::span<const uint8_t> b_nal) {
  const auto a = ParseSequenceParameterSet(nal::ExtractRbsp(a_nal, kNalHeaderBytes).bytes);
  const auto b = ParseSequenceParameterSet(nal::ExtractRbsp(b_nal, kNalHeaderBytes).bytes);
  return a && b && a->profile_idc == b->profile_idc &&
         a->seq_parameter_set_id == b->seq_parameter_set_id &&
         CodedSize(a.value()) == CodedSize(b.value()) &&
         CroppedSize(a.value()) == CroppedSize(b.value()) &&
         a->aspect_ratio_idc_bit == b->aspect_ratio_idc_bit &&
         a->frame_rate.has_value() == b->frame_rate.has_value() && a->bit_rate == b->bit_rate;
}

const fuzz::SpsCodec kCodec{&StartsSps, kNalHeaderBytes, &ReadSps, &ParseRbsp,
                            &SameApartFromAspect};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckSpsInput(kCodec, data, size);
}
