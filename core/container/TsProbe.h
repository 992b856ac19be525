// What is learnt about a transport stream before its walk: which video stream to follow, its
// first sequence header and whether a sequence extension follows it, and the first and last clock
// reference of its program. Both the analysis and the conversion use these, so that they follow
// the same stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/container/TransportStream.h"
#include "core/container/TsPacket.h"
#include "core/io/ByteSource.h"

namespace quadrel {

// The tables, and the first sequence header, are looked for in the file's first 4 MiB after its
// first sync byte.
inline constexpr uint64_t kTsHeadBytes = 4194304;

enum class TsSearch { kFound, kNotFound, kReadFailed };

// The packet layout of the file behind `source`, when it is a transport stream: a file that
// begins 00 00 01 never is (it is a program or bare stream); any other is told by
// DetectTransportStream over its first bytes. nullopt also when a read fails (source.failed()).
std::optional<TsLayout> DetectTransportStreamFile(ByteSource& source);

// The video stream of the file: the association table's first program whose map lists stream
// type 1 or 2 (its first such stream, and the program's PCR PID). When the head holds no such map
// (no tables, or maps that list MPEG video under another type, as some muxers write private data
// 0x06): the first PID whose PES packets (stream id 0xE0-0xEF) carry a sequence header start
// code, with the PCR PID of a program that lists it, else its own PID. H.264 and HEVC never show
// that start code. kNotFound when there is no such stream.
TsSearch FindVideoStream(ByteSource& source, TsLayout layout, TsVideoStream& stream);

struct TsVideoStart {
  // 00 00 01 B3 and the 8 bytes after it, gathered across packets.
  std::array<uint8_t, 12> sequence_header{};
  // A sequence extension (00 00 01 B5, identifier 1) follows it in the stream.
  bool sequence_extension = false;
  // Where the header starts in the video stream (bytes handed on before its first byte).
  uint64_t stream_index = 0;
  std::optional<uint64_t> first_pcr;
  TsWalkCounts counts;  // of the part of the head walked
};

// The first complete sequence header of the video stream within the head, walked as the
// conversion walks it (so a header broken by a lost packet does not count). kNotFound when there
// is none; `start.counts` then tells whether the video packets were there but scrambled.
TsSearch FindVideoStart(ByteSource& source, const TsVideoStream& stream, TsVideoStart& start);

// The last clock reference of the program's PCR PID in the packets from file position `from` to
// `to` (looked for by walking there, in step from the first sync byte when `from` lies before
// it).
std::optional<uint64_t> FindLastPcr(ByteSource& source, const TsVideoStream& stream, uint64_t from,
                                    uint64_t to);

// Seconds from `first` to `last` on the 27 MHz clock, across one wrap.
double PcrSeconds(uint64_t first, uint64_t last);

}  // namespace quadrel
