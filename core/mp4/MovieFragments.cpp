#include "core/mp4/MovieFragments.h"

#include <array>
#include <bit>

namespace quadrel::mp4 {
namespace {

// tf_flags of a track fragment header.
constexpr uint32_t kBaseDataOffsetPresent = 0x000001;
constexpr uint32_t kDescriptionIndexPresent = 0x000002;
constexpr uint32_t kDefaultDurationPresent = 0x000008;
constexpr uint32_t kDefaultSizePresent = 0x000010;
constexpr uint32_t kDefaultBaseIsMoof = 0x020000;
// tr_flags of a track run.
constexpr uint32_t kDataOffsetPresent = 0x000001;
constexpr uint32_t kFirstSampleFlagsPresent = 0x000004;
constexpr uint32_t kDurationPresent = 0x000100;
constexpr uint32_t kSizePresent = 0x000200;
constexpr uint32_t kFlagsPresent = 0x000400;
constexpr uint32_t kCompositionOffsetPresent = 0x000800;
constexpr uint32_t kPerSampleFields =
    kDurationPresent | kSizePresent | kFlagsPresent | kCompositionOffsetPresent;

// The fields of a small box's body from its start (zeros past its end). False on a failed read.
bool ReadFields(ByteSource& source, const Box& box, std::array<uint8_t, 40>& fields) {
  fields.fill(0);
  const auto count = static_cast<size_t>(std::min<uint64_t>(fields.size(), box.body_size()));
  return source.CopyAside(box.body, fields.data(), count) == count;
}

uint32_t Word(const std::array<uint8_t, 40>& fields, size_t at) {
  return static_cast<uint32_t>(ReadBigEndian(&fields[at], 4));
}

}  // namespace

FragmentSamples::FragmentSamples(ByteSource& source, const Movie& movie, uint32_t track_id)
    : source_(source), movie_(movie), track_id_(track_id), top_(source, 0, source.size()) {}

bool FragmentSamples::NextBox(BoxCursor& cursor, Box& box) {
  const BoxRead read = cursor.Next(box);
  if (read == BoxRead::kDamaged) {
    origin_ = cursor.damage();
    read_ = SampleRead::kDamaged;
  } else if (read == BoxRead::kReadFailed) {
    read_ = SampleRead::kReadFailed;
  }
  return read == BoxRead::kBox;
}

bool FragmentSamples::EnterTrackFragment(const Box& traf) {
  Box tfhd;
  BoxCursor children(source_, traf);
  do {
    if (!NextBox(children, tfhd)) {
      return read_ == SampleRead::kEnd;  // a track fragment without a header places nothing
    }
  } while (tfhd.type != Tag("tfhd"));
  std::array<uint8_t, 40> fields{};
  if (!ReadFields(source_, tfhd, fields)) {
    read_ = SampleRead::kReadFailed;
    return false;
  }
  const uint32_t flags = Word(fields, 0) & 0xFFFFFFu;
  const uint32_t track_id = Word(fields, 4);
  size_t at = 8;
  std::optional<uint64_t> base_offset;
  if ((flags & kBaseDataOffsetPresent) != 0) {
    base_offset = ReadBigEndian(&fields[at], 8);
    at += 8;
  }
  at += (flags & kDescriptionIndexPresent) != 0 ? 4 : 0;
  const FragmentDefaults defaults = DefaultsOf(movie_, track_id);
  default_duration_ = defaults.duration;
  if ((flags & kDefaultDurationPresent) != 0) {
    default_duration_ = Word(fields, at);
    at += 4;
  }
  default_size_ = (flags & kDefaultSizePresent) != 0 ? Word(fields, at) : defaults.size;
  // Without an offset of its own, the first track fragment of a movie fragment begins at the
  // movie fragment, and each later one where the data of the one before ended.
  base_ =
      base_offset.value_or((flags & kDefaultBaseIsMoof) != 0 ? moof_position_ : implicit_offset_);
  ours_ = track_id == track_id_;
  first_run_ = true;
  traf_.emplace(source_, traf);
  return true;
}

bool FragmentSamples::EnterRun(const Box& trun) {
  std::array<uint8_t, 40> fields{};
  if (!ReadFields(source_, trun, fields)) {
    read_ = SampleRead::kReadFailed;
    return false;
  }
  run_flags_ = Word(fields, 0) & 0xFFFFFFu;
  const uint64_t count = Word(fields, 4);
  size_t at = 8;
  uint64_t start = first_run_ ? base_ : implicit_offset_;
  if ((run_flags_ & kDataOffsetPresent) != 0) {
    const auto offset = static_cast<int32_t>(Word(fields, at));
    at += 4;
    if (offset < 0 && static_cast<uint64_t>(-static_cast<int64_t>(offset)) > base_) {
      origin_ = {trun.type, trun.position};
      read_ = SampleRead::kDamaged;  // its data would begin before the file
      return false;
    }
    start = base_ + static_cast<uint64_t>(static_cast<int64_t>(offset));
  }
  at += (run_flags_ & kFirstSampleFlagsPresent) != 0 ? 4 : 0;
  const auto entry_bytes = static_cast<uint64_t>(4 * std::popcount(run_flags_ & kPerSampleFields));
  const uint64_t room = trun.body_size() > at ? trun.body_size() - at : 0;
  if (entry_bytes > 0) {
    run_left_ = std::min(count, room / entry_bytes);
  } else {
    run_left_ = default_size_ != 0 ? count : 0;  // samples of no bytes place nothing
  }
  run_ = TableCursor(source_, trun.body + at, trun.end);
  run_offset_ = start;
  implicit_offset_ = start;
  first_run_ = false;
  origin_ = {trun.type, trun.position};
  return true;
}

SampleRead FragmentSamples::Next(Sample& sample) {
  for (;;) {
    if (run_left_ > 0) {
      --run_left_;
      std::optional<uint64_t> fields[4];
      constexpr uint32_t kOrder[4] = {kDurationPresent, kSizePresent, kFlagsPresent,
                                      kCompositionOffsetPresent};
      for (size_t k = 0; k < 4; ++k) {
        if ((run_flags_ & kOrder[k]) != 0 && !(fields[k] = run_.Next(4))) {
          run_left_ = 0;
          return run_.failed() ? SampleRead::kReadFailed : SampleRead::kEnd;
        }
      }
      sample.position = run_offset_;
      sample.size = fields[1].value_or(default_size_);
      sample.duration = static_cast<uint32_t>(fields[0].value_or(default_duration_));
      run_offset_ += sample.size;
      implicit_offset_ = run_offset_;
      if (ours_) {
        return SampleRead::kSample;
      }
      continue;  // another track's: its data only tells where the next run may begin
    }
    Box box;
    if (traf_) {
      if (NextBox(*traf_, box)) {
        if (box.type == Tag("trun") && !EnterRun(box)) {
          return read_;
        }
        continue;
      }
      if (read_ != SampleRead::kEnd) {
        return read_;
      }
      traf_.reset();
      continue;
    }
    if (moof_) {
      if (NextBox(*moof_, box)) {
        if (box.type == Tag("traf") && !EnterTrackFragment(box)) {
          return read_;
        }
        continue;
      }
      if (read_ != SampleRead::kEnd) {
        return read_;
      }
      moof_.reset();
      continue;
    }
    if (!NextBox(top_, box)) {
      return read_;
    }
    if (box.type == Tag("moof")) {
      moof_.emplace(source_, box);
      moof_position_ = box.position;
      implicit_offset_ = box.position;
    }
  }
}

}  // namespace quadrel::mp4
