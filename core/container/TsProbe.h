// What is learnt about a transport stream before its walk: which video stream to follow, its head
// as the walk reads it (for the codec's start), and the first and last clock reference of its
// program. Both the analysis and the conversion use these, so that they follow the same stream.
#pragma once

#include <cstdint>
#include <optional>

#include "core/container/TransportStream.h"
#include "core/container/TsPacket.h"
#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/media/VideoCodec.h"

namespace quadrel {

// The tables, and the video's start, are looked for in the file's first 4 MiB after its first
// sync byte.
inline constexpr uint64_t kTsHeadBytes = 4194304;

enum class TsSearch { kFound, kNotFound, kReadFailed };

// The packet layout of the file behind `source`, when it is a transport stream: a file that
// begins 00 00 01 never is (it is a program or bare stream); any other is told by
// DetectTransportStream over its first bytes. nullopt also when a read fails (source.failed()).
std::optional<TsLayout> DetectTransportStreamFile(ByteSource& source);

// The video stream of the file: the association table's first program whose map lists video of
// a codec in `followed` (its first such stream, and the program's PCR PID). When the head holds
// no such map (no tables, or maps that list the video under a type that names no video, as some
// muxers write private data 0x06): the first PID whose video PES packets `recogniser` takes for
// video of a codec in `followed`, unless a map names another codec for it (a stream goes only to
// the codec its map names), with the PCR PID of a program that lists it, else its own PID.
// kNotFound when there is no such stream; `other_codec` then names video of another codec that the
// maps list.
TsSearch FindVideoStream(ByteSource& source, TsLayout layout, CodecSet followed,
                         CodecRecogniser& recogniser, TsVideoStream& stream);

// What the head of the video stream told.
struct TsHead {
  std::optional<uint64_t> first_pcr;  // the program's first clock reference
  TsWalkCounts counts;                // of the part of the head walked
};

// Walks the head of the video stream (its first kTsHeadBytes from the first sync byte) as the
// conversion walks it, feeding its payload to `video`'s head (a break where bytes of it are
// missing, the end where the file ends within the head), until the head is settled and the
// program's first clock reference known. kFound when `video` found its start; kNotFound when
// not (`head.counts` then tells whether the video packets were there but scrambled).
TsSearch WalkTsHead(ByteSource& source, const TsVideoStream& stream, VideoStream& video,
                    TsHead& head);

// The last clock reference of the program's PCR PID in the packets from file position `from` to
// `to` (looked for by walking there, in step from the first sync byte when `from` lies before
// it).
std::optional<uint64_t> FindLastPcr(ByteSource& source, const TsVideoStream& stream, uint64_t from,
                                    uint64_t to);

// Seconds from `first` to `last` on the 27 MHz clock, across one wrap.
double PcrSeconds(uint64_t first, uint64_t last);

}  // namespace quadrel
