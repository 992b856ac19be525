// The stream probe and the per-file analysis over arbitrary bytes.
//   bytes 0-1: where the input splits into head and tail buffer (a fraction of 65,536);
//   bytes 2-6: the tail buffer's file position (40 bits);
//   the rest:  the two buffers for the probe, and the whole file for AnalyzeFile.
// Each buffer is its own allocation of exactly its length, so that the sanitizer sees any read
// past it. The results must stay within what they describe.
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/Analysis.h"
#include "core/Probe.h"
#include "core/io/platform/LargeFile.h"
#include "scripts/fuzz/FuzzSupport.h"

namespace {

using namespace quadrel;

std::unique_ptr<uint8_t[]> CopyOf(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  std::copy(data, data + size, copy.get());
  return copy;
}

// Accepts -1, for nothing found, or a position from `low` up to but not including `high`.
void CheckFound(int64_t position, int64_t low, int64_t high, const char* what) {
  if (position != -1 && (position < low || position >= high)) {
    fuzz::Violation(std::string(what) + " found outside its buffer");
  }
}

// Fills in the lengths and the tail's offset before the scan, since the scan gets the buffers as
// bare pointers; the same record then goes on to DeriveStreamInfo.
void Probe(const uint8_t* data, size_t size, size_t split, int64_t tail_offset) {
  const auto head = CopyOf(data, split);
  const auto tail = CopyOf(data + split, size - split);
  ProbeRecord probe;
  probe.result.head_length = static_cast<uint32_t>(split);
  probe.result.tail_length = static_cast<uint32_t>(size - split);
  probe.result.tail_offset = tail_offset;
  ScanStartCodes(head.get(), tail.get(), probe);
  DeriveStreamInfo(head.get(), tail.get(), probe);

  const ProbeResult& r = probe.result;
  const auto head_end = static_cast<int64_t>(split);
  CheckFound(r.first_pack, -2, head_end, "first pack");
  CheckFound(r.first_sequence_header, -2, head_end, "first sequence header");
  CheckFound(r.first_extension, -2, head_end, "first extension");
  // Unlike the head's positions, this one counts from the start of the file: a 50-byte tail at
  // offset 100 allows 101 to 149.
  CheckFound(r.last_pack, tail_offset + 1, tail_offset + static_cast<int64_t>(size - split),
             "last pack");
  if (r.prefix_missing != 0 && r.prefix_missing != 255) {
    fuzz::Violation("prefix_missing neither 0 nor 255");
  }
  const StreamInfo& info = probe.info;
  if (info.mpeg_version != 1 && info.mpeg_version != 2) {
    fuzz::Violation("MPEG version " + std::to_string(info.mpeg_version));
  }
  // The upper bound is 2^32 ticks of a 90 kHz clock, about 47,722 seconds. NaN needs the isfinite
  // test, because both comparisons are false for it.
  if (!std::isfinite(info.scr_duration) || info.scr_duration < 0.0 ||
      info.scr_duration > 4294967296.0 / 90000.0) {
    fuzz::Violation("playing time out of range");
  }
  if (!FormatPlayingTime(info.scr_duration)) {
    fuzz::Violation("playing time not formed");
  }
  // The result is dropped; the call is made only so that a crash or sanitizer report in it shows.
  FormatWithThousands(static_cast<int64_t>(size));
}

void Analyze(const uint8_t* data, size_t size) {
  // The folder and path are made once per process; each input overwrites the same file.
  static fuzz::Workspace workspace;
  static const std::string path = workspace.File("clip.mpg");
  fuzz::WriteBytes(path, data, size);
  auto file = File::Open(path, AccessMode::kReadWrite);
  if (!file) {
    fuzz::Violation("the file just written does not open");
  }
  FileAnalysis analysis;
  const AnalysisStatus status = AnalyzeFile(*file, analysis);
  file->Close();
  if (status == AnalysisStatus::kTrailingZeros && size != 0) {
    fuzz::Violation("trailing zeros not counted in a readable file");
  }
  // The fields below are checked only after a successful analysis; other failures are an accepted
  // outcome.
  if (status != AnalysisStatus::kOk) {
    return;
  }
  // A negative offset can wrap round to a small sum (-4 with a length of 10 gives 6), so the test
  // of tail_end needs the separate test for a negative offset beside it.
  const uint64_t tail_end = static_cast<uint64_t>(analysis.tail_offset) + analysis.tail_length;
  if (analysis.head_length > kHeadBufferBytes || analysis.tail_length > kTailBufferBytes ||
      analysis.tail_offset < 0 || tail_end > size || analysis.trailing_zeros > size) {
    fuzz::Violation("head or tail placed outside the file");
  }
  static const std::set<std::string> kKinds = {"ES", "PS", "TS", "M2TS", "MP4", "MOV", "MKV"};
  if (kKinds.count(analysis.stream_kind) == 0) {
    fuzz::Violation("stream kind " + analysis.stream_kind);
  }
  if (analysis.video.scheme == AspectScheme::kTableE1) {
    // aspect_ratio_idc is any byte; the automatic target is the current value or one of table
    // E-1.
    if (analysis.automatic_target != analysis.current_aspect &&
        (analysis.automatic_target < 0 || analysis.automatic_target > LastAspectCode(analysis))) {
      fuzz::Violation("automatic aspect_ratio_idc out of range");
    }
  } else if (analysis.current_aspect > 15 || analysis.automatic_target < 0 ||
             analysis.automatic_target > 15) {
    fuzz::Violation("aspect code out of range");
  }
  // Both codes have passed the checks above; the texts are formed for their side effects on the
  // sanitizer alone, with either value of InformationLine's flag.
  AspectText(analysis, analysis.current_aspect);
  AspectText(analysis, analysis.automatic_target);
  InformationLine(analysis, true);
  InformationLine(analysis, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) {
    return 0;
  }
  const uint32_t fraction = static_cast<uint32_t>(data[0]) << 8 | data[1];
  int64_t tail_offset = 0;
  for (int i = 2; i < 7; ++i) {
    // The first byte is the highest. Five bytes stay below 2^40, so the offset is never negative
    // and adding a buffer length to it does not overflow.
    tail_offset = tail_offset << 8 | data[i];
  }
  const uint8_t* bytes = data + 7;
  const size_t length = size - 7;
  // Bytes 0x80 0x00 give 32,768, which splits 1000 bytes at 500. The fraction stops at 65,535, so
  // the tail keeps at least one byte unless the input is empty. The product is taken in 64 bits so
  // that it cannot overflow a narrower size_t.
  const size_t split = static_cast<size_t>(static_cast<uint64_t>(length) * fraction / 65536);
  Probe(bytes, length, split, tail_offset);
  Analyze(bytes, length);
  return 0;
}
