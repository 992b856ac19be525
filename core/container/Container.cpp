/*
 * Maps container kinds to their display names and derives a kind from what was measured in the
 * file: the packet spacing, the first pack header or the first sequence header.
 */
#include "core/container/Container.h"

#include "core/container/TsPacket.h"

namespace quadrel {

const char* ContainerKindName(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::kBareStream:
      return "ES";
    case ContainerKind::kProgramStream:
      return "PS";
    case ContainerKind::kTransportStream:
      return "TS";
    case ContainerKind::kM2tsStream:
      return "M2TS";
    case ContainerKind::kMp4:
      return "MP4";
    case ContainerKind::kQuickTime:
      return "MOV";
    case ContainerKind::kMatroska:
      return "MKV";
  }
  return "";
}

// Packets of 188 and 204 bytes both count as the plain transport stream.
ContainerKind ContainerKindOfPackets(uint32_t packet_size) {
  return packet_size == kM2tsPacketBytes ? ContainerKind::kM2tsStream
                                         : ContainerKind::kTransportStream;
}

ContainerKind ContainerKindOfHead(int64_t first_pack) {
  return first_pack == -1 ? ContainerKind::kBareStream : ContainerKind::kProgramStream;
}

// Zero means the opposite of what it means in ContainerKindOfHead, where a pack at byte 0 makes a
// program stream.
ContainerKind ContainerKindOfFirstHeader(int64_t first_header) {
  return first_header == 0 ? ContainerKind::kBareStream : ContainerKind::kProgramStream;
}

}  // namespace quadrel
