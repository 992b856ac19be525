/*
 * Gives out a track's samples one at a time with position, size and duration, first those of the
 * movie box's tables, then those of the movie fragments. The tables are not loaded: a cursor on
 * each moves forward in step as Next is called, so samples can be taken only once and in order.
 * Running out of sizes or chunks ends the table samples, while running out of durations gives 0.
 */
#include "core/mp4/Samples.h"

#include <array>

#include "core/mp4/MovieFragments.h"

namespace quadrel::mp4 {
namespace {

// The fields before each table's entries: version and flags, then (stsz, stz2) a sample size or
// field size and the sample count, or (the others) the entry count.
constexpr uint64_t kFullBoxBytes = 4;
constexpr uint64_t kSizesHeaderBytes = 12;
constexpr uint64_t kCountHeaderBytes = 8;
constexpr uint32_t kChunkEntryBytes = 12;  // first_chunk, samples_per_chunk, description index
constexpr uint32_t kTimeEntryBytes = 8;    // sample_count, sample_delta

// The header of `box` (up to 12 bytes, zeros past its body). False on a failed read.
bool ReadTableHeader(ByteSource& source, const Box& box, std::array<uint8_t, 12>& header) {
  header.fill(0);
  const auto count = static_cast<size_t>(std::min<uint64_t>(header.size(), box.body_size()));
  return source.CopyAside(box.body, header.data(), count) == count;
}

// How many entries of `entry_bytes` a table says it has, as far as its body holds them.
uint64_t EntriesHeld(const Box& box, uint64_t header_bytes, uint64_t declared,
                     uint64_t entry_bytes) {
  // A body shorter than the header leaves no room, and the subtraction cannot wrap. A table
  // declaring 10 entries of 12 bytes with 30 bytes after its header counts as 2.
  const uint64_t room = box.body_size() > header_bytes ? box.body_size() - header_bytes : 0;
  return std::min(declared, room / entry_bytes);
}

}  // namespace

TableSamples::TableSamples(ByteSource& source, const SampleTables& tables) {
  if (!tables.sizes || !tables.chunks || !tables.offsets) {
    return;  // no samples in the movie box (a fragmented file's, or a damaged one)
  }
  std::array<uint8_t, 12> header{};
  const Box& sizes = *tables.sizes;
  failed_ = !ReadTableHeader(source, sizes, header);
  const uint64_t declared = ReadBigEndian(&header[8], 4);
  if (sizes.type == Tag("stz2")) {
    size_bits_ = header[7];
    if (size_bits_ != 4 && size_bits_ != 8 && size_bits_ != 16) {
      return;
    }
    const uint64_t room = sizes.body_size() - std::min(sizes.body_size(), kSizesHeaderBytes);
    sample_count_ = std::min(declared, room * 8 / size_bits_);
  } else {
    // A size other than 0 applies to every sample and no size entries follow, so the declared
    // count cannot be measured against the body.
    constant_size_ = static_cast<uint32_t>(ReadBigEndian(&header[kFullBoxBytes], 4));
    sample_count_ =
        constant_size_ != 0 ? declared : EntriesHeld(sizes, kSizesHeaderBytes, declared, 4);
  }
  sizes_ = TableCursor(source, sizes.body + kSizesHeaderBytes, sizes.end);

  const Box& chunks = *tables.chunks;
  failed_ = failed_ || !ReadTableHeader(source, chunks, header);
  stsc_left_ =
      EntriesHeld(chunks, kCountHeaderBytes, ReadBigEndian(&header[4], 4), kChunkEntryBytes);
  chunks_ = TableCursor(source, chunks.body + kCountHeaderBytes, chunks.end);

  const Box& offsets = *tables.offsets;
  offset_bytes_ = offsets.type == Tag("co64") ? 8 : 4;
  failed_ = failed_ || !ReadTableHeader(source, offsets, header);
  chunk_count_ =
      EntriesHeld(offsets, kCountHeaderBytes, ReadBigEndian(&header[4], 4), offset_bytes_);
  offsets_ = TableCursor(source, offsets.body + kCountHeaderBytes, offsets.end);

  if (tables.times) {
    failed_ = failed_ || !ReadTableHeader(source, *tables.times, header);
    stts_left_ = EntriesHeld(*tables.times, kCountHeaderBytes, ReadBigEndian(&header[4], 4),
                             kTimeEntryBytes);
    times_ = TableCursor(source, tables.times->body + kCountHeaderBytes, tables.times->end);
  }
  // The first stsc entry is read at the first chunk (where it must begin).
  next_run_chunk_ = 1;
}

// Reads one stsc entry ahead, since a run lasts until the next entry's first chunk. With entries
// (chunk 1, 5 samples) and (chunk 4, 3 samples), chunk 1 takes up the 5 and reads the second
// entry, chunks 2 and 3 keep 5, and chunk 4 changes to 3. Once no entry is left, next_run_chunk_
// stays 0 and the last count remains in force.
bool TableSamples::NextChunk() {
  if (chunk_ >= chunk_count_) {
    return false;
  }
  ++chunk_;
  const auto offset = offsets_.Next(offset_bytes_);
  if (!offset) {
    failed_ = offsets_.failed();
    return false;
  }
  next_offset_ = *offset;
  // The stsc entries that begin at or before this chunk: the last of them counts.
  while (next_run_chunk_ != 0 && next_run_chunk_ <= chunk_) {
    samples_per_chunk_ = next_run_samples_;
    next_run_chunk_ = 0;
    if (stsc_left_ > 0) {
      --stsc_left_;
      const auto first = chunks_.Next(4);
      const auto per_chunk = chunks_.Next(4);
      const auto description = chunks_.Next(4);
      if (!first || !per_chunk || !description) {
        failed_ = chunks_.failed();
        return false;
      }
      next_run_chunk_ = *first;
      next_run_samples_ = *per_chunk;
    }
  }
  left_in_chunk_ = samples_per_chunk_;
  return true;
}

bool TableSamples::NextSize(uint64_t& size) {
  if (constant_size_ != 0) {
    size = constant_size_;
    return true;
  }
  // Two sizes share a byte, the high half first: 0x5A gives 5, and the low half, 10, waits in
  // half_byte_ for the next call, which reads nothing.
  if (size_bits_ == 4) {
    if (!half_waiting_) {
      const auto byte = sizes_.Next(1);
      if (!byte) {
        return false;
      }
      half_byte_ = static_cast<uint8_t>(*byte & 0x0Fu);
      half_waiting_ = true;
      size = *byte >> 4;
      return true;
    }
    half_waiting_ = false;
    size = half_byte_;
    return true;
  }
  const auto entry = sizes_.Next(size_bits_ / 8);
  if (!entry) {
    return false;
  }
  size = *entry;
  return true;
}

// Works through the stts runs and skips those with a count of 0: runs (2, 1000), (0, 5) and (1,
// 500) give 1000, 1000, 500 and then 0 for later samples.
uint32_t TableSamples::NextDuration() {
  while (duration_left_ == 0 && stts_left_ > 0) {
    --stts_left_;
    const auto count = times_.Next(4);
    const auto delta = times_.Next(4);
    if (!count || !delta) {
      stts_left_ = 0;
      break;
    }
    duration_left_ = *count;
    duration_ = static_cast<uint32_t>(*delta);
  }
  if (duration_left_ == 0) {
    return 0;
  }
  --duration_left_;
  return duration_;
}

SampleRead TableSamples::Next(Sample& sample) {
  if (failed_) {
    return SampleRead::kReadFailed;
  }
  if (sample_ >= sample_count_) {
    return SampleRead::kEnd;
  }
  // A loop, since a chunk may hold no samples.
  while (left_in_chunk_ == 0) {
    if (!NextChunk()) {
      return failed_ ? SampleRead::kReadFailed : SampleRead::kEnd;
    }
  }
  uint64_t size = 0;
  if (!NextSize(size)) {
    return sizes_.failed() ? SampleRead::kReadFailed : SampleRead::kEnd;
  }
  sample = {next_offset_, size, NextDuration()};
  // Samples in a chunk lie end to end: sizes 300 and 200 in a chunk at 1000 give positions 1000
  // and 1300.
  next_offset_ += size;
  --left_in_chunk_;
  ++sample_;
  return SampleRead::kSample;
}

TrackSamples::TrackSamples(ByteSource& source, const Movie& movie, const VideoTrackBoxes& track)
    : tables_(std::make_unique<TableSamples>(source, track.tables)) {
  // Until the fragments take over, a misplaced sample is put down to the chunk offset table.
  if (track.tables.offsets) {
    origin_ = {track.tables.offsets->type, track.tables.offsets->position};
  }
  if (movie.fragmented) {
    fragments_ = std::make_unique<FragmentSamples>(source, movie, track.track_id);
  }
}

TrackSamples::~TrackSamples() = default;

// At their end the tables are dropped, so later calls go straight to the fragments. A failed table
// read is returned as it is, without trying the fragments.
SampleRead TrackSamples::Next(Sample& sample) {
  if (tables_) {
    const SampleRead read = tables_->Next(sample);
    if (read != SampleRead::kEnd) {
      return read;
    }
    tables_.reset();
  }
  if (!fragments_) {
    return SampleRead::kEnd;
  }
  const SampleRead read = fragments_->Next(sample);
  // Taken after each call, whatever it returned, so that the origin also fits a read that reports
  // damage.
  origin_ = fragments_->origin();
  return read;
}

}  // namespace quadrel::mp4
