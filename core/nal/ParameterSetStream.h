// Video of NAL units whose aspect an SPS declares (H.264, HEVC) as a VideoStream
// (core/media/VideoCodec.h): the first whole SPS that reads is the start and gives the coded
// picture size; every SPS of that size belongs to the stream, and its aspect_ratio_idc takes the
// target, only the field's bits changing (one byte, or the end of one and the start of the next,
// each with its own former value and the field's bits). What differs between the codecs, the
// syntax of their NAL unit header, SPS and configuration record, each codec says in its SpsSyntax.
//
// The video comes as a byte stream (start codes before the units: bare streams, transport
// streams), or as a container that writes a length before each unit hands it (MP4, Matroska):
// the configuration record first, whose SPS units are read and changed like the others, then the
// units whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Expected.h"
#include "core/media/Codec.h"
#include "core/media/VideoCodec.h"
#include "core/nal/SarField.h"
#include "core/nal/SpsScanner.h"

namespace quadrel::nal {

// A codec's configuration record (avcC, hvcC) as read: the length before each NAL unit of the
// container's samples, and where the record's SPS units lie in it.
struct ConfigurationRecord {
  uint32_t unit_length_size = 0;  // 1, 2 or 4; 0 when the record does not read
  struct Unit {
    size_t offset = 0;  // of its header, from the record's first byte
    size_t size = 0;
  };
  std::vector<Unit> sps;  // whole, in the record's order
};

// What a codec of NAL units tells the stream of its syntax.
struct SpsSyntax {
  CodecId codec = CodecId::kNone;
  const char* name = "";     // the version cell and the information line's first word: "H.264"
  size_t header_bytes = 1;   // of the NAL unit header
  SpsTest is_sps = nullptr;  // by the header's first byte
  // Reads an SPS unit (kOtherLayer: one of another layer, not the stream's own).
  Expected<SpsReading, SpsError> (*read)(const SpsUnit& unit) = nullptr;
  // Reads a configuration record; nullptr for a codec whose record is not read yet (its units
  // whole are read all the same).
  ConfigurationRecord (*read_configuration)(std::span<const uint8_t> record) = nullptr;
};

// A stream of the codec `syntax` describes; `syntax` must outlive it.
std::unique_ptr<VideoStream> MakeParameterSetStream(const SpsSyntax& syntax);

// The index of the first byte after the start code a byte stream begins with (zero bytes, 01 after
// at least two of them; at most 64 zero bytes), when `head` holds a byte there: the first NAL
// unit's header.
std::optional<size_t> FirstUnitHeader(std::span<const uint8_t> head);

// The header list file's title after the video's path.
inline constexpr const char* kParameterSetListTitle = "sequence parameter set list";

// One line of a parameter set list file, without its line end: "%12llu %08llx %3d %s" with the
// position of the SPS's aspect field (its first byte) in decimal and hexadecimal, its
// aspect_ratio_idc and `aspect_name`; "-" in place of the value where the SPS has no aspect field
// (the position is then that of its NAL header's first byte).
std::string FormatParameterSetListLine(uint64_t position, std::optional<uint8_t> aspect_ratio_idc,
                                       const std::string& aspect_name);

}  // namespace quadrel::nal
