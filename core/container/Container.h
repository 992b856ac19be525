// The kinds of container, and how the analysis names them.
#pragma once

#include <cstdint>

namespace quadrel {

enum class ContainerKind {
  kBareStream,       // a video elementary stream: every byte is video
  kProgramStream,    // packs and packets; the video is the payload of stream 0xE0
  kTransportStream,  // 188-byte (or 204-byte) transport packets; the video is one PID's payload
  kM2tsStream,       // the same in 192-byte packets, a 4-byte stamp before each
  kMp4,              // an ISO base media file: boxes; the video is a track's samples
  kQuickTime,        // a QuickTime movie: the same boxes, with QuickTime's own
  kMatroska,         // a Matroska or WebM file: EBML elements; the video is a track's blocks
};

// "ES", "PS", "TS", "M2TS", "MP4", "MOV" or "MKV", as the analysis names the kind.
const char* ContainerKindName(ContainerKind kind);

// The kind of a transport stream with packets `packet_size` bytes apart.
ContainerKind ContainerKindOfPackets(uint32_t packet_size);

// The analysis' rule: a head without a pack header is a bare stream. `first_pack` as the probe
// gives it (-1 when none).
ContainerKind ContainerKindOfHead(int64_t first_pack);

// The conversion's rule: a stream whose first declaration of the aspect (its first sequence header)
// starts at byte 0 is a bare stream.
ContainerKind ContainerKindOfFirstHeader(int64_t first_header);

}  // namespace quadrel
