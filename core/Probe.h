// The probe of a file's head and tail: start codes, stream information, and the pieces of the
// information line. Pure functions over caller-owned buffers, plus the trailing-zero count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/io/File.h"
#include "core/mpeg/BitFields.h"

namespace quadrel {

struct ProbeResult {
  uint32_t head_length = 0;            // bytes in the head buffer (the file from position 0)
  uint32_t tail_length = 0;            // bytes in the tail buffer
  int64_t tail_offset = 0;             // file position of the tail buffer's first byte
  int64_t first_pack = -1;             // first 00 00 01 BA in the head buffer; -2 when the head
                                       // starts 01 BA (a program stream all the same)
  int64_t first_sequence_header = -1;  // first 00 00 01 B3 in the head buffer
  int64_t first_extension = -1;        // first 00 00 01 B5 in the head buffer
  int64_t last_pack = -1;              // file position of the last 00 00 01 BA in the tail buffer
  uint8_t prefix_missing = 255;        // 0 when the head buffer begins 00 00 01, else 255
};

struct StreamInfo {
  SequenceHeaderFields sequence_header;  // the first sequence header of the head buffer
  int32_t mpeg_version = 0;              // 1 or 2
  double scr_duration = 0.0;             // seconds from the first to the last pack's clock
};

struct ProbeRecord {
  ProbeResult result;
  StreamInfo info;
};

// Zero bytes at the end of the open file as it is now (its size taken again, not the one of its
// open: the file may have changed since); the whole size when every byte is zero. nullopt when its
// chunk buffer cannot be allocated or a chunk cannot be read whole, which includes every empty
// file. Reads backwards in chunks of at most 1 MiB, stopping at the first chunk that holds a
// nonzero byte.
std::optional<int64_t> CountTrailingZeros(File& file);

// The same on the file at `path`, opened for reading only and closed again; nullopt also when it
// cannot be opened.
std::optional<int64_t> CountTrailingZeros(const char* path);

// Fills the start-code fields of `probe.result` from the two buffers; the caller has set
// head_length, tail_length and tail_offset (either length may be 0; fewer than 3 head bytes
// leave the prefix missing). A start code whose following bytes (5 after a pack, 8 after a
// sequence header) are not all in the buffer counts as not found. The window of the forward scan
// starts at zero, so a head beginning 01 BA gives first_pack -2, and one beginning 00 01 BA
// counts as no pack there. The backward scan never examines index 0 of the tail. Reads nothing
// outside the buffers.
void ScanStartCodes(const uint8_t* head, const uint8_t* tail, ProbeRecord& probe);

// Fills `probe.info` after ScanStartCodes: the first sequence header (all fields 0 when there is
// none), the version of the last pack decoded (the tail's, else the head's; when there is no
// pack or that pack names no version, 2 if the head holds an extension start code, else 1), and
// the seconds between the first and the last pack's clock, their difference taken modulo 2^32
// (a missing pack's clock counts as 0).
void DeriveStreamInfo(const uint8_t* head, const uint8_t* tail, ProbeRecord& probe);

// Decimal with "," between groups of three digits: 1000 -> "1,000".
std::string FormatWithThousands(int64_t value);

// "%d:%.2d:%.2d.%.3d" of hours, minutes, seconds and milliseconds, where the milliseconds are
// the first three of six printed decimals (never rounded up). nullopt for a negative time (or
// one whose whole seconds do not fit 31 bits).
std::optional<std::string> FormatPlayingTime(double seconds);

}  // namespace quadrel
