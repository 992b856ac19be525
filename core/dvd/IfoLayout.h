// The parts of DVD-Video information files (VIDEO_TS.IFO and VTS_nn_0.IFO, and their .BUP copies)
// that carry the aspect of a title set's video: the 2-byte video attributes.
//
// - A title set's own file (VTSI, identifier "DVDVIDEO-VTS") holds the attributes of its title
//   video at 0x200 (vts_video_attr) and of its menus at 0x100 (vtsm_video_attr).
// - The manager's file (VMGI, identifier "DVDVIDEO-VMG") holds the number of title sets at 0x3E,
//   and at 0xD0 the sector of the title set attribute table (VTS_ATRT): its entry count, the byte
//   of its last entry, then one offset per title set; each entry keeps a copy of that title set's
//   menu attributes at +8 and of its title attributes at +0x108 (vtstt_vobs_video_attr).
//
// Numbers are big-endian; a sector is 2048 bytes. Pure functions on bytes already read; no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/base/Expected.h"

namespace quadrel::dvd {

inline constexpr uint32_t kIfoSectorBytes = 2048;
inline constexpr uint64_t kTitleSetTitleAttributesOffset = 0x200;
inline constexpr uint64_t kTitleSetMenuAttributesOffset = 0x100;
inline constexpr uint64_t kManagerMenuAttributesOffset = 0x100;
// The largest information file read whole: far above what a disc's tables need.
inline constexpr uint64_t kLargestIfoBytes = 16 * 1048576;

// Byte 0 of the video attributes: mpeg_version (bits 7-6), video_format (5-4),
// display_aspect_ratio (3-2) and permitted_df (1-0). Byte 1 holds the line-21, bit-rate, picture
// size, letterbox and film-mode bits, which no conversion touches.
struct VideoAttributes {
  uint8_t mpeg_version = 0;          // 0 MPEG-1, 1 MPEG-2
  uint8_t video_format = 0;          // 0 525/60 (NTSC), 1 625/50 (PAL)
  uint8_t display_aspect_ratio = 0;  // 0 4:3, 3 16:9 (1 and 2 are reserved)
  uint8_t permitted_df = 0;          // 0 pan-scan and letterbox, 1 pan-scan, 2 letterbox, 3 none
};

VideoAttributes DecodeVideoAttributes(uint8_t byte0);

// The bits of byte 0 a conversion changes: display_aspect_ratio and permitted_df. Every other bit
// of the attributes is the disc's own.
inline constexpr uint8_t kIfoAspectBits = 0x0F;

inline constexpr uint8_t kDisplayAspect4x3 = 0;
inline constexpr uint8_t kDisplayAspect16x9 = 3;

// Byte 0 with the display aspect of `display_aspect_ratio` (kDisplayAspect4x3 or
// kDisplayAspect16x9) and the permitted display format authoring tools write with it: 16:9 with
// pan-scan and letterbox both permitted (0), 4:3 with none (3). The other bits stay as they are.
uint8_t WithDisplayAspect(uint8_t byte0, uint8_t display_aspect_ratio);

enum class IfoError {
  kTooShort,         // shorter than its first sector, which holds the fields read here
  kWrongIdentifier,  // not "DVDVIDEO-VMG" / "DVDVIDEO-VTS"
  kTitleSetTable,    // the manager's title set attribute table is missing or out of bounds
  kTitleSetCount,    // the table and the manager disagree on the number of title sets
};

// What the manager's file tells about the title sets.
struct ManagerIfo {
  uint16_t title_set_count = 0;
  // Per title set, 1 first: the file position of byte 0 of the copy of its title attributes.
  std::vector<uint64_t> title_attribute_positions;
};

// Reads the manager's file (all its bytes). Each entry of the table must lie within the table
// and the file, and the table must have an entry for each of the manager's title sets.
Expected<ManagerIfo, IfoError> ParseManagerIfo(std::span<const uint8_t> bytes);

// Checks a title set's own file (its first sector is enough): its identifier and its length.
// Nothing when it is a title set's file; its title attributes are at
// kTitleSetTitleAttributesOffset.
std::optional<IfoError> CheckTitleSetIfo(std::span<const uint8_t> bytes);

}  // namespace quadrel::dvd
