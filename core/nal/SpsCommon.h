// What H.264 and HEVC read alike in their SPS: the VUI's first fields, the aspect ones, and the
// reading a stream takes of the whole SPS. `Sps` is a codec's SequenceParameterSet: it names the
// fields as both standards do (aspect_ratio_info_present_flag, aspect_ratio_idc, sar_width,
// sar_height), with aspect_ratio_idc_bit, an optional frame_rate whose fps() gives pictures per
// second, and an optional bit_rate. Pure; one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/nal/NalUnit.h"
#include "core/nal/RbspReader.h"
#include "core/nal/SarField.h"
#include "core/nal/SarTable.h"
#include "core/nal/SpsScanner.h"

namespace quadrel::nal {

// Reads aspect_ratio_info_present_flag and, when set, aspect_ratio_idc (keeping the RBSP bit
// position of its first bit) and, with Extended_SAR, sar_width and sar_height.
template <typename Sps>
void ReadVuiSar(RbspReader& reader, Sps& sps) {
  sps.aspect_ratio_info_present_flag = reader.Flag();
  if (!sps.aspect_ratio_info_present_flag) {
    return;
  }
  sps.aspect_ratio_idc_bit = reader.position();
  sps.aspect_ratio_idc = static_cast<uint8_t>(reader.Bits(8));
  if (sps.aspect_ratio_idc == kExtendedSar) {
    sps.sar_width = static_cast<uint16_t>(reader.Bits(16));
    sps.sar_height = static_cast<uint16_t>(reader.Bits(16));
  }
}

// The reading of `unit`, whose RBSP after a NAL header of `header_bytes` is `rbsp`, read as
// `sps` with its coded and cropped pictures.
template <typename Sps>
SpsReading ReadingOf(const SpsUnit& unit, const Rbsp& rbsp, size_t header_bytes, const Sps& sps,
                     PictureSize coded, PictureSize cropped) {
  SpsFacts facts;
  facts.coded = coded;
  facts.cropped = cropped;
  facts.aspect_ratio_info_present_flag = sps.aspect_ratio_info_present_flag;
  facts.aspect_ratio_idc = sps.aspect_ratio_idc;
  facts.sar_width = sps.sar_width;
  facts.sar_height = sps.sar_height;
  facts.aspect_ratio_idc_bit = sps.aspect_ratio_idc_bit;
  if (sps.frame_rate) {
    facts.frame_rate = sps.frame_rate->fps();
  }
  facts.bit_rate = sps.bit_rate;
  return LocateAspectField(unit, rbsp, header_bytes, facts);
}

}  // namespace quadrel::nal
