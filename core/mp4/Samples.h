// Where the samples of the video track lie, in decode order: from the sample tables of the movie
// box (sizes, chunks, chunk offsets, times), then from the run tables of the fragments that follow
// (MovieFragments.h). Only the tables are read, never the samples. One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/io/ByteSource.h"
#include "core/mp4/Box.h"
#include "core/mp4/Movie.h"
#include "core/mp4/TableCursor.h"

namespace quadrel::mp4 {

struct Sample {
  uint64_t position = 0;
  uint64_t size = 0;
  uint32_t duration = 0;  // in the media's time scale
};

enum class SampleRead {
  kSample,
  kEnd,
  kDamaged,     // a box of a fragment runs past its parent or the file (damage())
  kReadFailed,  // a read of a table failed
};

// The samples of a movie box's sample tables. Tables that disagree (chunks that run out before
// the samples do) end where the first of them ends.
class TableSamples {
public:
  TableSamples(ByteSource& source, const SampleTables& tables);
  SampleRead Next(Sample& sample);

private:
  bool NextChunk();
  bool NextSize(uint64_t& size);
  uint32_t NextDuration();

  TableCursor sizes_;
  TableCursor chunks_;
  TableCursor offsets_;
  TableCursor times_;
  uint32_t constant_size_ = 0;  // stsz's sample_size: every sample's size, or 0
  uint32_t size_bits_ = 32;     // stz2's field_size: 4, 8 or 16
  uint64_t sample_count_ = 0;
  uint64_t chunk_count_ = 0;
  uint32_t offset_bytes_ = 4;  // co64: 8
  uint64_t sample_ = 0;        // samples handed out
  uint64_t chunk_ = 0;         // the current chunk, from 1
  uint64_t left_in_chunk_ = 0;
  uint64_t next_offset_ = 0;
  uint64_t samples_per_chunk_ = 0;
  uint64_t next_run_chunk_ = 0;  // the first chunk of the next stsc entry; 0 when none
  uint64_t next_run_samples_ = 0;
  uint64_t stsc_left_ = 0;
  uint64_t stts_left_ = 0;
  uint64_t duration_left_ = 0;  // samples left of the current stts entry
  uint32_t duration_ = 0;
  uint8_t half_byte_ = 0;  // stz2 with 4-bit sizes: the second size of the byte read
  bool half_waiting_ = false;
  bool failed_ = false;
};

class FragmentSamples;

// The video track's samples: the movie box's, then the fragments'.
class TrackSamples {
public:
  TrackSamples(ByteSource& source, const Movie& movie, const VideoTrackBoxes& track);
  ~TrackSamples();
  SampleRead Next(Sample& sample);
  // The table that placed the last sample (stco, co64 or trun), or after kDamaged the damaged
  // box.
  const Damage& origin() const { return origin_; }

private:
  std::unique_ptr<TableSamples> tables_;
  std::unique_ptr<FragmentSamples> fragments_;  // none when no fragments may follow
  Damage origin_;
};

}  // namespace quadrel::mp4
