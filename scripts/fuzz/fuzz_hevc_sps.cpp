// The HEVC SPS reading over arbitrary bytes: scripts/fuzz/SpsProperties.h's input and properties
// with HEVC's two-byte NAL unit header and its SPS (sub-layers, scaling lists, reference picture
// sets predicted from each other, long-term pictures, VUI and HRD).
#include <cstdint>
#include <span>

#include "core/hevc/NalUnit.h"
#include "core/hevc/SequenceParameterSet.h"
#include "scripts/fuzz/SpsProperties.h"

namespace {

using namespace quadrel;
using namespace quadrel::hevc;

void ParseRbsp(std::span<const uint8_t> rbsp) {
  (void)ParseSequenceParameterSet(rbsp);
}

// Everything the parser reads, but the aspect field's value.
bool SameApartFromAspect(std::span<const uint8_t> a_nal, std::span<const uint8_t> b_nal) {
  const auto a = ParseSequenceParameterSet(nal::ExtractRbsp(a_nal, kNalHeaderBytes).bytes);
  const auto b = ParseSequenceParameterSet(nal::ExtractRbsp(b_nal, kNalHeaderBytes).bytes);
  return a && b && a->sps_max_sub_layers_minus1 == b->sps_max_sub_layers_minus1 &&
         a->general_profile_idc == b->general_profile_idc &&
         a->sps_seq_parameter_set_id == b->sps_seq_parameter_set_id &&
         CodedSize(a.value()) == CodedSize(b.value()) &&
         CroppedSize(a.value()) == CroppedSize(b.value()) &&
         a->num_short_term_ref_pic_sets == b->num_short_term_ref_pic_sets &&
         a->num_long_term_ref_pics_sps == b->num_long_term_ref_pics_sps &&
         a->aspect_ratio_idc_bit == b->aspect_ratio_idc_bit &&
         a->frame_rate.has_value() == b->frame_rate.has_value() && a->bit_rate == b->bit_rate;
}

const fuzz::SpsCodec kCodec{&StartsSps, kNalHeaderBytes, &ReadSps, &ParseRbsp,
                            &SameApartFromAspect};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckSpsInput(kCodec, data, size);
}
