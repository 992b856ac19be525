#include "core/container/FrameCutter.h"

#include <algorithm>
#include <array>

namespace quadrel {
namespace {

// The bytes of a unit's header the codec is shown (HEVC's is two bytes, H.264's one).
constexpr uint64_t kUnitHeaderBytes = 2;
// A wanted unit is handed on up to this many bytes: a parameter set never comes near it.
constexpr uint64_t kMaxUnitBytes = 65536;

// What a track keeps beside the frames is read up to this many bytes (a configuration record or
// a sequence header holds a few hundred).
constexpr uint64_t kMaxTrackPieceBytes = 65536;

}  // namespace

uint64_t ReadBigEndian(const uint8_t* bytes, uint32_t count) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    value = value << 8 | bytes[i];
  }
  return value;
}

bool CarriesUnits(CodecId codec) {
  return codec == CodecId::kAvc || codec == CodecId::kHevc;
}

bool HandTrackPiece(const PayloadPiece& piece, PayloadSink& sink) {
  if (!sink.OnPayload(piece)) {
    return false;
  }
  if (piece.framing == PieceFraming::kByteStream) {
    sink.OnDiscontinuity();
  }
  return true;
}

std::optional<PayloadPiece> TrackPiece(ByteSource& source, CodecId codec, const Span& span,
                                       std::vector<uint8_t>& buffer) {
  if (span.size == 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<size_t>(std::min(span.size, kMaxTrackPieceBytes)));
  if (source.CopyAside(span.position, buffer.data(), buffer.size()) != buffer.size()) {
    return std::nullopt;
  }
  return PayloadPiece{
      buffer, span.position, span.position, std::nullopt,
      CarriesUnits(codec) ? PieceFraming::kConfiguration : PieceFraming::kByteStream};
}

bool FrameCutter::Cut(const Span& frame, const Deliver& deliver) {
  if (units_) {
    return CutUnits(frame, deliver);
  }
  const uint64_t end = frame.position + frame.size;
  for (uint64_t at = frame.position; at < end;) {
    const std::span<const uint8_t> view = source_.View(at, end - at);
    if (view.empty()) {
      return true;  // a failed read: the source says so
    }
    if (!deliver({view, at, frame.position, std::nullopt, PieceFraming::kByteStream})) {
      return false;
    }
    at += view.size();
  }
  return true;
}

bool FrameCutter::CutUnits(const Span& frame, const Deliver& deliver) {
  const uint32_t length_size = video_.unit_length_size();
  if (length_size == 0) {
    return true;  // without the configuration record the units cannot be told apart
  }
  std::array<uint8_t, 8 + kUnitHeaderBytes> head{};
  const uint64_t end = frame.position + frame.size;
  for (uint64_t at = frame.position; end - at > length_size;) {
    const auto count =
        static_cast<size_t>(std::min<uint64_t>(length_size + kUnitHeaderBytes, end - at));
    const uint8_t* bytes = source_.Held(at, count);
    if (bytes == nullptr) {
      // Read aside, the stretch left where it is: a window or block brought in for these few
      // bytes would read (or map, page by page) the media data the walk steps over.
      if (source_.CopyAside(at, head.data(), count) != count) {
        return true;  // a failed read: the source says so
      }
      bytes = head.data();
    }
    const uint64_t length = ReadBigEndian(bytes, length_size);
    const uint64_t unit = at + length_size;
    if (length > end - unit) {
      return true;  // the unit runs past its frame: the rest of the frame is not read
    }
    const size_t header = static_cast<size_t>(std::min<uint64_t>(length, count - length_size));
    if (length > 0 && video_.WantsUnit({bytes + length_size, header}) &&
        !HandUnit(unit, length, deliver)) {
      return false;
    }
    at = unit + length;
  }
  return true;
}

bool FrameCutter::HandUnit(uint64_t position, uint64_t length, const Deliver& deliver) {
  const auto count = static_cast<size_t>(std::min(length, kMaxUnitBytes));
  const uint8_t* held = source_.Held(position, count);
  if (held == nullptr) {
    unit_.resize(count);
    if (source_.CopyAside(position, unit_.data(), count) != count) {
      return true;  // a failed read: the source says so
    }
    held = unit_.data();
  }
  return deliver({{held, count}, position, position, std::nullopt, PieceFraming::kUnit});
}

}  // namespace quadrel
