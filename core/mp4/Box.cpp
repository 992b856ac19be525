#include "core/mp4/Box.h"

#include <algorithm>
#include <array>

#include "core/base/TextFormat.h"

namespace quadrel::mp4 {
namespace {

constexpr uint64_t kHeaderBytes = 8;     // size, type
constexpr uint64_t kLargeSizeBytes = 8;  // after the type when the size is 1
constexpr uint64_t kUserTypeBytes = 16;  // after the header of a 'uuid' box
constexpr uint32_t kSizeToEnd = 0;
constexpr uint32_t kSizeFollows = 1;

}  // namespace

std::string TagName(FourCc type) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((type >> shift) & 0xFFu);
    if (c < 0x20 || c > 0x7E) {
      return Format("%08x", type);
    }
    name += c;
  }
  return name;
}

BoxRead BoxCursor::Next(Box& box) {
  if (at_ >= end_ || end_ - at_ < kHeaderBytes) {
    return BoxRead::kEnd;
  }
  std::array<uint8_t, kHeaderBytes + kLargeSizeBytes + kUserTypeBytes> header{};
  const auto wanted = static_cast<size_t>(std::min<uint64_t>(header.size(), end_ - at_));
  if (source_->CopyAside(at_, header.data(), wanted) != wanted) {
    return BoxRead::kReadFailed;
  }
  box.position = at_;
  box.type = static_cast<FourCc>(ReadBigEndian(header.data() + 4, 4));
  const auto size = static_cast<uint32_t>(ReadBigEndian(header.data(), 4));
  uint64_t header_bytes = kHeaderBytes;
  uint64_t box_size = size;
  if (size == kSizeFollows) {
    header_bytes += kLargeSizeBytes;
    box_size = wanted >= header_bytes ? ReadBigEndian(header.data() + kHeaderBytes, 8) : 0;
  } else if (size == kSizeToEnd) {
    box_size = end_ - at_;
  }
  if (box.type == Tag("uuid")) {
    header_bytes += kUserTypeBytes;
  }
  if (box_size < header_bytes || box_size > end_ - at_) {
    damage_ = {box.type, at_};
    return BoxRead::kDamaged;
  }
  box.body = at_ + header_bytes;
  box.end = at_ + box_size;
  at_ = box.end;
  return BoxRead::kBox;
}

}  // namespace quadrel::mp4
