// The boxes of ISO base media files and QuickTime movies (MP4, MOV, M4V, 3GP): each a size and a
// four-character type, then its body; a container box's body is more boxes. A size of 1 means a
// 64-bit size follows the type, a size of 0 that the box runs to the end of its parent (the file,
// at the top). Read through a ByteSource; one thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/container/FrameCutter.h"
#include "core/io/ByteSource.h"

namespace quadrel::mp4 {

using FourCc = uint32_t;

constexpr FourCc Tag(const char (&name)[5]) {
  return static_cast<FourCc>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<FourCc>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<FourCc>(static_cast<uint8_t>(name[2])) << 8 |
         static_cast<FourCc>(static_cast<uint8_t>(name[3]));
}

// "moov"; a type with bytes outside printable ASCII as eight hexadecimal digits.
std::string TagName(FourCc type);

struct Box {
  FourCc type = 0;
  uint64_t position = 0;  // of its first byte (its size)
  uint64_t body = 0;      // of the first byte after its header
  uint64_t end = 0;       // one past its last byte
  uint64_t body_size() const { return end - body; }
};

// Where a file's structure is damaged: the box that runs past its parent or the file, or the
// table whose samples lie outside the file.
struct Damage {
  FourCc type = 0;
  uint64_t position = 0;
};

enum class BoxRead {
  kBox,         // the next box
  kEnd,         // no more boxes: the body's end (or fewer bytes than a header before it)
  kDamaged,     // a box whose size is less than its header or runs past the body's end
  kReadFailed,  // a read of the file failed
};

// The boxes of one body (a container box's, or the file's), one after another. A body may end in
// fewer bytes than a box header (QuickTime ends some lists with a zero word): they are no box.
class BoxCursor {
public:
  BoxCursor(ByteSource& source, uint64_t begin, uint64_t end)
      : source_(&source), at_(begin), end_(end) {}
  explicit BoxCursor(ByteSource& source, const Box& parent)
      : BoxCursor(source, parent.body, parent.end) {}

  BoxRead Next(Box& box);
  // After kDamaged: the box.
  const Damage& damage() const { return damage_; }

private:
  ByteSource* source_;
  uint64_t at_;
  uint64_t end_;
  Damage damage_;
};

// Calls `visit(box)` with each box of the body [begin, end) in turn, until it returns other than
// kBox. kBox when every box was visited; else the visit's answer, or kDamaged (with `damage`) or
// kReadFailed from the body itself.
template <typename Visit>
BoxRead ForEachBox(ByteSource& source, uint64_t begin, uint64_t end, Damage& damage,
                   Visit&& visit) {
  BoxCursor cursor(source, begin, end);
  Box box;
  for (;;) {
    const BoxRead read = cursor.Next(box);
    if (read == BoxRead::kDamaged) {
      damage = cursor.damage();
    }
    if (read != BoxRead::kBox) {
      return read == BoxRead::kEnd ? BoxRead::kBox : read;
    }
    const BoxRead visited = visit(box);
    if (visited != BoxRead::kBox) {
      return visited;
    }
  }
}

// The same over a container box's body.
template <typename Visit>
BoxRead ForEachChild(ByteSource& source, const Box& parent, Damage& damage, Visit&& visit) {
  return ForEachBox(source, parent.body, parent.end, damage, visit);
}

}  // namespace quadrel::mp4
