// Container walkers: each one knows one container's structure and hands the video it carries to
// a PayloadSink, as pieces of payload with their file positions. The sink (the conversion) knows
// no container, and the walker no codec: the conversion hands the pieces to the codec's stream,
// keeps the side files and talks to the front end.
//
// How a walker talks to its sink:
// - OnPayload: video payload in stream order. The bytes of one piece lie one after another in the
//   file from `position` on; between two pieces there may be a gap of other bytes (packet
//   headers, other streams, other transport packets). Each piece carries its context:
//   `buffer_start`, the first file position of the walker's current buffer (a program-stream
//   packet, a bare stream's MiB block, a transport packet's payload), whose bytes up to a matched
//   byte the header list compares (reading them back with ByteSource::CopyAside); and
//   `percent_position`, the position a match in this piece counts its percent from (empty: the
//   match's own position).
// - OnPayloadRun: several pieces at once, where a walker gathers them (the payloads of a run of
//   transport packets), so that the codec may search them as one stretch.
// - OnDiscontinuity: the video stream is broken here (lost packets, a continuity error). The sink
//   forgets its partial header, so that no header is assembled from bytes on both sides.
// - StopRequested and StepReached: polled per walk step, in that order (StopRequested first, then,
//   unless the walk ends there, StepReached with the step's file position for progress and event
//   pumping); long searches within a step poll StopRequested once per MiB.
// - Structure errors come back as values in WalkResult, never through the sink.
//
// A new container is a new walker (a class derived from ContainerWalker), registered where
// containers and codecs are paired (core/Pairing.cpp); nothing in the conversion changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/container/Container.h"
#include "core/container/TransportStream.h"
#include "core/io/ByteSource.h"
#include "core/media/Payload.h"

namespace quadrel {

class PayloadSink {
public:
  virtual ~PayloadSink() = default;
  // False stops the walk (the sink keeps its own reason); the walk ends kConsumerStopped.
  virtual bool OnPayload(const PayloadPiece& piece) = 0;
  // Pieces that follow each other with no discontinuity between, their bytes in one buffer of
  // the walker at rising addresses (VideoStream::FeedRun), all with the same percent_position.
  // The same as OnPayload on each in turn.
  virtual bool OnPayloadRun(std::span<const PayloadPiece> run) {
    for (const PayloadPiece& piece : run) {
      if (!OnPayload(piece)) {
        return false;
      }
    }
    return true;
  }
  virtual void OnDiscontinuity() = 0;
  // True once the walk is to stop; it then ends kEnded.
  virtual bool StopRequested() = 0;
  virtual void StepReached(uint64_t position) = 0;
};

enum class WalkEnd {
  kEnded,            // the end of the file, or a stop
  kReadFailed,       // a read of the file failed (or it was cut shorter meanwhile)
  kNoStartCode,      // no start code where the structure needs one
  kSearchLimit,      // the area search found no start code within its limit
  kConsumerStopped,  // the sink's OnPayload returned false
};

struct WalkResult {
  WalkEnd end = WalkEnd::kEnded;
  // kNoStartCode: the position after the four bytes examined; kSearchLimit: the first position
  // not tested.
  uint64_t fail_position = 0;
  // kNoStartCode: the first three bytes found there (zeros past the end of the file).
  std::array<uint8_t, 3> found{};
};

struct WalkOptions {
  bool area_search = false;          // search forward for a start code where none stands
  uint32_t header_search_limit = 0;  // the area search tests at most limit - 1 positions per step
};

class ContainerWalker {
public:
  explicit ContainerWalker(ByteSource& source) : source_(source) {}
  virtual ~ContainerWalker() = default;
  ContainerWalker(const ContainerWalker&) = delete;
  ContainerWalker& operator=(const ContainerWalker&) = delete;

  virtual ContainerKind kind() const = 0;

  // Walks the whole file from position 0, handing its video to `sink`.
  virtual WalkResult Walk(PayloadSink& sink) = 0;

protected:
  // Hands the file bytes [begin, end) to `sink` as pieces of one buffer. kEnded when all went,
  // else kReadFailed or kConsumerStopped.
  WalkEnd HandOver(PayloadSink& sink, uint64_t begin, uint64_t end, uint64_t buffer_start,
                   std::optional<uint64_t> percent_position);

  ByteSource& source_;
};

// The walker of a program stream: packs and packets; the payload of stream 0xE0 is the video.
std::unique_ptr<ContainerWalker> MakeProgramStreamWalker(ByteSource& source,
                                                         const WalkOptions& options);
// The walker of a bare video stream: every byte is video, handed over in MiB blocks.
std::unique_ptr<ContainerWalker> MakeBareStreamWalker(ByteSource& source);
// The walker of a transport stream: the payload of one video PID (TsProbe.h finds it), handed
// over packet by packet, with a discontinuity wherever bytes of it are missing.
std::unique_ptr<ContainerWalker> MakeTransportStreamWalker(ByteSource& source,
                                                           const TsVideoStream& stream);

}  // namespace quadrel
