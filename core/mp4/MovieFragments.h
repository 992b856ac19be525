// The samples of one track in the fragments of a fragmented file (moof boxes, each followed by its
// media data): each track fragment (traf) places its runs (trun) from a base, and each run its
// samples one after another, with sizes and durations from the run's table or the defaults of
// the track fragment header (tfhd) or of the movie box (trex). Only these boxes are read, in file
// order. One thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/io/ByteSource.h"
#include "core/mp4/Box.h"
#include "core/mp4/Movie.h"
#include "core/mp4/Samples.h"
#include "core/mp4/TableCursor.h"

namespace quadrel::mp4 {

class FragmentSamples {
public:
  FragmentSamples(ByteSource& source, const Movie& movie, uint32_t track_id);

  SampleRead Next(Sample& sample);
  // The run that placed the last sample, or after kDamaged the damaged box.
  const Damage& origin() const { return origin_; }

private:
  // The next box of the file at the top, of the current moof, or of the current traf: false at
  // the end of that body (or on damage or a failed read: read_ says which).
  bool NextBox(BoxCursor& cursor, Box& box);
  bool EnterTrackFragment(const Box& traf);
  bool EnterRun(const Box& trun);

  ByteSource& source_;
  const Movie& movie_;
  const uint32_t track_id_;
  SampleRead read_ = SampleRead::kEnd;
  Damage origin_;

  BoxCursor top_;
  std::optional<BoxCursor> moof_;  // within a movie fragment
  std::optional<BoxCursor> traf_;  // within a track fragment
  uint64_t moof_position_ = 0;
  uint64_t implicit_offset_ = 0;  // where the data of the last run ended

  // The track fragment's header.
  bool ours_ = false;  // the track followed
  uint64_t base_ = 0;
  bool first_run_ = true;
  uint32_t default_duration_ = 0;
  uint32_t default_size_ = 0;

  // The run: its samples left and their table.
  uint64_t run_left_ = 0;
  TableCursor run_;
  uint32_t run_flags_ = 0;
  uint64_t run_offset_ = 0;
};

}  // namespace quadrel::mp4
