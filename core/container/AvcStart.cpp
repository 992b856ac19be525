/*
 * Finds the first usable SPS of an H.264 stream in memory, in a bare file or in a transport
 * stream's head. Each search feeds a scanner in file order, which hands units to a FirstSpsFinder
 * until that returns false. A unit still open when the bytes run out is settled by Break, told
 * whether the stream truly ends there. For a transport stream a walker drives the scanner through
 * StartSink, and the walk goes on after the SPS until a clock reference has been seen too.
 */
#include "core/container/AvcStart.h"

#include <algorithm>

#include "core/avc/NalUnit.h"

namespace quadrel {
namespace {

// The start code of a byte stream may follow this many zero bytes at most.
constexpr size_t kLeadingBytes = 64;
constexpr uint8_t kLastNalTypeOfTheStandard = 23;

// Hands a transport stream's video payload to a FirstSpsFinder and notes the first clock.
class StartSink final : public TsPayloadSink {
public:
  explicit StartSink(TsAvcStart& start) : start_(start) {}

  bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t position, uint64_t) override {
    if (!finder_.found()) {
      scanner_.Feed(data, count, position, finder_);
    }
    return !Done();
  }
  void OnDiscontinuity() override {
    if (!finder_.found()) {
      scanner_.Break(finder_);  // a unit cut here does not count
    }
  }
  void OnEndOfFile() {
    if (!finder_.found()) {
      scanner_.Break(finder_, /*end_of_stream=*/true);
    }
  }
  void OnPcr(uint64_t pcr) override {
    if (!start_.first_pcr) {
      start_.first_pcr = pcr;
    }
  }
  bool Done() const { return finder_.found() && start_.first_pcr; }
  const std::optional<FirstSps>& found() const { return finder_.found(); }

private:
  TsAvcStart& start_;
  avc::SpsScanner scanner_;
  FirstSpsFinder finder_;
};

}  // namespace

// True asks for more units, false ends the feed. A cut or unreadable SPS leaves the search
// running.
bool FirstSpsFinder::OnSps(const avc::SpsUnit& unit) {
  if (found_ || unit.cut) {
    return !found_;
  }
  auto reading = avc::ReadSps(unit);
  if (!reading) {
    return true;
  }
  found_ = FirstSps{{unit.nal.begin(), unit.nal.end()},
                    {unit.positions.begin(), unit.positions.end()},
                    reading.value()};
  return false;
}

bool BeginsAsAvcStream(std::span<const uint8_t> head) {
  size_t zeros = 0;
  while (zeros < head.size() && zeros < kLeadingBytes && head[zeros] == 0) {
    ++zeros;
  }
  // For 00 00 00 01 67, zeros is 3, the 01 sits at index 3 and the header at index 4; a head that
  // ends right after the 01 is refused.
  if (zeros < 2 || zeros + 1 >= head.size() || head[zeros] != 0x01) {
    return false;
  }
  const uint8_t header = head[zeros + 1];
  const uint8_t type = avc::NalUnitType(header);
  return avc::IsNalHeader(header) && type >= 1 && type <= kLastNalTypeOfTheStandard;
}

std::optional<FirstSps> FindFirstSps(std::span<const uint8_t> bytes, uint64_t limit,
                                     bool stream_ends) {
  const auto count = static_cast<size_t>(std::min<uint64_t>(bytes.size(), limit));
  avc::SpsScanner scanner;
  FirstSpsFinder finder;
  if (scanner.Feed(bytes.data(), count, 0, finder)) {
    // Ended by the stream's end, or cut off by the limit.
    scanner.Break(finder, /*end_of_stream=*/stream_ends && count == bytes.size());
  }
  return finder.found();
}

std::optional<FirstSps> FindFirstSpsInFile(ByteSource& source, uint64_t limit, bool& read_failed) {
  const uint64_t end = std::min(source.size(), limit);
  avc::SpsScanner scanner;
  FirstSpsFinder finder;
  bool go_on = true;
  for (uint64_t position = 0; position < end && go_on;) {
    const auto view = source.View(position, end - position);
    if (view.empty()) {
      break;
    }
    go_on = scanner.Feed(view.data(), view.size(), position, finder);
    position += view.size();
  }
  read_failed = source.failed();
  // After a failed read the open unit is dropped rather than counted as ended by the file.
  if (go_on && !read_failed) {
    scanner.Break(finder, /*end_of_stream=*/end == source.size());
  }
  return finder.found();
}

TsSearch FindAvcStart(ByteSource& source, const TsVideoStream& stream, TsAvcStart& start) {
  start = TsAvcStart{};
  StartSink sink(start);
  TsWalker walker(source, stream);
  const uint64_t head_end = std::min(source.size(), stream.layout.first_sync + kTsHeadBytes);
  const TsWalker::End end = walker.Walk(stream.layout.first_sync, head_end, true, sink);
  // Set before the failure return, so the counts are there even when a read failed, while sps
  // stays empty.
  start.counts = walker.counts();
  if (end == TsWalker::End::kReadFailed) {
    return TsSearch::kReadFailed;
  }
  // Only where the head reaches the file's end can the last open unit count as whole; in a longer
  // file the head's limit has cut it.
  if (end == TsWalker::End::kEndOfFile && head_end == source.size()) {
    sink.OnEndOfFile();
  }
  start.sps = sink.found();
  return start.sps ? TsSearch::kFound : TsSearch::kNotFound;
}

}  // namespace quadrel
