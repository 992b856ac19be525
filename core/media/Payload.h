// The video's bytes as a container hands them on: pieces of file bytes with their positions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quadrel {

// How the bytes of a piece are framed.
enum class PieceFraming : uint8_t {
  // The stream's own bytes, in order: MPEG video, or NAL units after start codes (Annex B).
  kByteStream,
  // The codec's configuration record as a container stores it (an avcC or hvcC box's payload,
  // Matroska's CodecPrivate), whole.
  kConfiguration,
  // One NAL unit, whole, from its header on, without the length a container writes before it
  // (the container steps from unit to unit; see VideoStream::WantsUnit).
  kUnit,
};

// One run of file bytes of the video stream. Between two pieces there may be a gap of other bytes
// (packet headers, other streams); the stream's bytes are the pieces one after another.
struct PayloadPiece {
  std::span<const uint8_t> bytes;  // one run of file bytes
  uint64_t position = 0;           // file position of bytes[0]
  // First file position of the walker's current buffer (a program-stream packet, a bare stream's
  // MiB block, a transport packet's payload), whose bytes a header list line may compare.
  uint64_t buffer_start = 0;
  std::optional<uint64_t> percent_position;  // empty: a find counts its percent from its own
  PieceFraming framing = PieceFraming::kByteStream;
};

}  // namespace quadrel
