#include "core/mp4/SampleCutter.h"

#include <algorithm>
#include <array>

namespace quadrel::mp4 {
namespace {

// The bytes of a unit's header the codec is shown (HEVC's is two bytes, H.264's one).
constexpr uint64_t kUnitHeaderBytes = 2;
// A wanted unit is handed on up to this many bytes: a parameter set never comes near it.
constexpr uint64_t kMaxUnitBytes = 65536;

// What a sample entry keeps beside the samples is read up to this many bytes (a configuration
// record or a sequence header holds a few hundred).
constexpr uint64_t kMaxEntryPieceBytes = 65536;

}  // namespace

bool CarriesUnits(const SampleEntry& entry) {
  return entry.codec == CodecId::kAvc || entry.codec == CodecId::kHevc;
}

std::optional<PayloadPiece> EntryPiece(ByteSource& source, const SampleEntry& entry,
                                       std::vector<uint8_t>& buffer) {
  const bool units = CarriesUnits(entry);
  const std::optional<Span>& span = units ? entry.configuration : entry.stream_header;
  if (!span || span->size == 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<size_t>(std::min(span->size, kMaxEntryPieceBytes)));
  if (source.CopyAside(span->position, buffer.data(), buffer.size()) != buffer.size()) {
    return std::nullopt;
  }
  return PayloadPiece{buffer, span->position, span->position, std::nullopt,
                      units ? PieceFraming::kConfiguration : PieceFraming::kByteStream};
}

bool SampleCutter::Cut(const Sample& sample, const Deliver& deliver) {
  if (units_) {
    return CutUnits(sample, deliver);
  }
  const uint64_t end = sample.position + sample.size;
  for (uint64_t at = sample.position; at < end;) {
    const std::span<const uint8_t> view = source_.View(at, end - at);
    if (view.empty()) {
      return true;  // a failed read: the source says so
    }
    if (!deliver({view, at, sample.position, std::nullopt, PieceFraming::kByteStream})) {
      return false;
    }
    at += view.size();
  }
  return true;
}

bool SampleCutter::CutUnits(const Sample& sample, const Deliver& deliver) {
  const uint32_t length_size = video_.unit_length_size();
  if (length_size == 0) {
    return true;  // without the configuration record the units cannot be told apart
  }
  std::array<uint8_t, 8 + kUnitHeaderBytes> head{};
  const uint64_t end = sample.position + sample.size;
  for (uint64_t at = sample.position; end - at > length_size;) {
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
      return true;  // the unit runs past its sample: the rest of the sample is not read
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

bool SampleCutter::HandUnit(uint64_t position, uint64_t length, const Deliver& deliver) {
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

}  // namespace quadrel::mp4
