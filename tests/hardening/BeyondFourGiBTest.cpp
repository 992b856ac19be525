// Videos larger than 4 GiB, made as sparse files (their holes take no disk): sequence headers
// beyond 2^32 are converted, their positions reach the backup file as 64-bit numbers, nothing
// else is written, and the backup file gives the original back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "core/Analysis.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/undo/Restore.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/Mp4Builder.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUADREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUADREL_UNDER_ASAN 1
#endif
#endif

namespace quadrel::test {
namespace {

constexpr uint64_t k4GiB = 4294967296ull;

// The bytes written into a sparse file, each piece where it stands; the rest is holes.
using Pieces = std::vector<std::pair<uint64_t, Bytes>>;

void WritePieces(const std::string& path, uint64_t size, const Pieces& pieces) {
  MakeSparseFile(path, size);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const auto& [offset, bytes] : pieces) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  ::close(fd);
}

uint8_t ByteAt(int fd, uint64_t offset) {
  uint8_t byte = 0;
  EXPECT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(offset)), 1);
  return byte;
}

// The file's data extents, as the file system reports them: a byte written into a hole would
// add one.
std::vector<std::pair<off_t, off_t>> DataExtents(int fd) {
  std::vector<std::pair<off_t, off_t>> extents;
  for (off_t at = 0;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) {
      break;
    }
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    extents.emplace_back(data, hole);
    at = hole;
  }
  return extents;
}

class BeyondFourGiBTest : public testing::Test {
protected:
  void SetUp() override {
#ifdef QUADREL_UNDER_ASAN
    GTEST_SKIP() << "a walk over 4 GiB takes minutes under AddressSanitizer; the plain build "
                    "runs it";
#endif
  }

  // Converts the sparse file, checks the backup file lists `expected`, that exactly those bytes
  // changed, then writes the former byte back and checks every piece is as written.
  void ConvertAndRestore(uint64_t size, const Pieces& pieces,
                         const std::vector<uint64_t>& expected) {
    const std::string video = dir_.File("big.mpg");
    const std::string backup = dir_.File("big.ini");
    WritePieces(video, size, pieces);
    const int fd = ::open(video.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const auto extents = DataExtents(fd);

    RecordingHooks hooks;
    ConversionJob job;
    job.path = video;
    job.target_aspect = 3;
    EXPECT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
    const auto contents = ReadBackupFile(backup);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->former_byte, 0x24);
    EXPECT_EQ(contents->positions, expected);
    EXPECT_GT(contents->positions.back(), k4GiB);

    EXPECT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(size));
    EXPECT_EQ(DataExtents(fd), extents) << "a byte was written into a hole";
    for (const auto& [offset, bytes] : pieces) {
      for (size_t i = 0; i < bytes.size(); ++i) {
        const bool listed =
            std::find(expected.begin(), expected.end(), offset + i) != expected.end();
        ASSERT_EQ(ByteAt(fd, offset + i), listed ? 0x34 : bytes[i]) << "at " << offset + i;
      }
    }

    for (const uint64_t position : contents->positions) {
      ASSERT_EQ(::pwrite(fd, &contents->former_byte, 1, static_cast<off_t>(position)), 1);
    }
    for (const auto& [offset, bytes] : pieces) {
      Bytes now(bytes.size());
      ASSERT_EQ(::pread(fd, now.data(), now.size(), static_cast<off_t>(offset)),
                static_cast<ssize_t>(now.size()));
      EXPECT_TRUE(now == bytes) << FirstDifference(bytes, now);
    }
    ::close(fd);
  }

  TempDir dir_;
};

TEST_F(BeyondFourGiBTest, ProgramStream) {
  const Bytes header = SequenceHeader(720, 480, 2, 4);
  const auto pack_with_header = [&](size_t lead) {
    StreamBuilder s;
    s.Pack().Packet(0xE0, Concat({PictureData(lead), header, PictureData(300)}));
    return s;
  };
  const StreamBuilder start = pack_with_header(0);
  const StreamBuilder beyond = pack_with_header(50);
  const StreamBuilder last = pack_with_header(7);
  // A pack just beyond 4 GiB, one whose header straddles nothing but lies 1 GiB further, and zero
  // stuffing (holes) between them and after the last.
  const uint64_t at_beyond = k4GiB + 4096;
  const uint64_t at_last = k4GiB + 262144 + 3;
  const uint64_t size = k4GiB + 1048576;
  const uint64_t payload = StreamBuilder().Pack().NextPayloadOffset();
  const std::vector<uint64_t> expected = {payload + 7, at_beyond + payload + 50 + 7,
                                          at_last + payload + 7 + 7};
  ConvertAndRestore(
      size, {{0, start.bytes()}, {at_beyond, beyond.bytes()}, {at_last, last.bytes()}}, expected);

  // The analysis finds the last pack beyond 4 GiB, before the trailing zeros.
  auto file = File::Open(dir_.File("big.mpg"), AccessMode::kReadWrite);
  ASSERT_TRUE(file);
  FileAnalysis analysis;
  EXPECT_EQ(AnalyzeFile(*file, analysis), AnalysisStatus::kOk);
  EXPECT_EQ(analysis.stream_kind, "PS");
  EXPECT_EQ(analysis.probe.result.last_pack, static_cast<int64_t>(at_last));
}

TEST_F(BeyondFourGiBTest, BareStream) {
  const Bytes header = SequenceHeader(720, 480, 2, 4);
  // A header across the 4 GiB mark (and so across two read blocks), one beyond it, and data at
  // the very end of the file.
  const uint64_t across = k4GiB - 6;
  const uint64_t beyond = k4GiB + 123457;
  const uint64_t size = k4GiB + 1048576 + 17;
  const Bytes tail = PictureData(100);
  ConvertAndRestore(size,
                    {{0, Concat({header, PictureData(200)})},
                     {across, header},
                     {beyond, header},
                     {size - tail.size(), tail}},
                    {7, across + 7, beyond + 7});
}

// An MP4 movie beyond 4 GiB: 64-bit chunk offsets and media box size, samples on both sides of the
// 4 GiB mark with a hole between, the movie box after them. The SPS on both sides and the movie's
// own fields change, their positions reach the backup file as 64-bit numbers, no byte lands in a
// hole, and the restore gives everything back. The walk steps from sample to sample and never
// reads the hole, so this runs in the sanitizer build too.
TEST(BeyondFourGiB, Mp4MovieWithSixtyFourBitOffsets) {
  const Bytes sps = SpsNal(HdSpsFields(14));
  Mp4Track track;
  track.width = 1440;
  track.height = 1080;
  track.pasp = {{4, 3}};
  track.display_width = 1920 * 65536;
  track.configuration = AvcRecord({sps});
  for (uint8_t i = 0; i < 4; ++i) {
    track.samples.push_back(LengthPrefixed({AccessUnitDelimiter(), sps, SliceNal(300, i)}));
  }
  Mp4Layout layout;
  layout.co64 = true;
  layout.large_mdat = true;
  layout.samples_per_chunk = 1;
  const Mp4File built = BuildMp4({track}, layout);
  Bytes bytes = built.bytes;
  const auto find = [&bytes](const std::string& type) {
    return static_cast<uint64_t>(std::search(bytes.begin(), bytes.end(), type.begin(), type.end()) -
                                 bytes.begin()) -
           4;
  };
  const auto add = [&bytes](uint64_t at, uint64_t gap) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value = value << 8 | bytes[at + static_cast<uint64_t>(i)];
    }
    const Bytes sum = BigEndian(value + gap, 8);
    std::copy(sum.begin(), sum.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  };
  // Samples 2 and 3 and the movie box move beyond the mark: the media box grows by the hole, and
  // so do their chunk offsets.
  const uint64_t gap = k4GiB;
  const uint64_t split = built.tracks[0].samples[2];
  add(find("mdat") + 8, gap);
  const uint64_t offsets = find("co64") + 16;
  add(offsets + 16, gap);
  add(offsets + 24, gap);
  const auto shifted = [&](uint64_t at) { return at < split ? at : at + gap; };
  TempDir dir;
  const std::string video = dir.File("big.mp4");
  const uint64_t size = bytes.size() + gap;
  const Bytes before(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(split));
  const Bytes after(bytes.begin() + static_cast<ptrdiff_t>(split), bytes.end());
  WritePieces(video, size, {{0, before}, {split + gap, after}});
  const int fd = ::open(video.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const auto extents = DataExtents(fd);

  RecordingHooks hooks;
  ConversionJob job;
  job.path = video;
  job.target_aspect = 1;
  ASSERT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
  // The SPS of the record and of each sample read 1 now.
  std::vector<uint64_t> places = {shifted(built.tracks[0].configuration + 8)};
  for (const uint64_t sample : built.tracks[0].samples) {
    places.push_back(shifted(sample) + 4 + AccessUnitDelimiter().size() + 4);
  }
  size_t field_bytes = 0;  // of all the SPS: one or two each
  for (const uint64_t at : places) {
    Bytes nal(sps.size());
    ASSERT_EQ(::pread(fd, nal.data(), nal.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(nal.size()));
    const std::vector<uint64_t> positions(nal.size(), 0);
    const auto reading = avc::ReadSps({nal, positions, false});
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->sps.aspect_ratio_idc, 1) << "the SPS at " << at;
    field_bytes += reading->field_bytes;
  }
  const auto contents = ReadBackupFile(dir.File("big.ini"));
  ASSERT_TRUE(contents.has_value());
  // The SPS, two bytes of the track header's width, one of each spacing.
  EXPECT_EQ(contents->positions.size(), field_bytes + 2 + 2);
  EXPECT_GT(*std::max_element(contents->positions.begin(), contents->positions.end()), k4GiB);
  EXPECT_EQ(ByteAt(fd, shifted(built.tracks[0].pasp) + 3), 1);
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(size));
  EXPECT_EQ(DataExtents(fd), extents) << "a byte was written into a hole";
  ::close(fd);

  ASSERT_EQ(RestoreFile(video).status, RestoreStatus::kRestored);
  const int again = ::open(video.c_str(), O_RDONLY);
  for (const auto& [offset, piece] : Pieces{{0, before}, {split + gap, after}}) {
    Bytes now(piece.size());
    ASSERT_EQ(::pread(again, now.data(), now.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(now.size()));
    EXPECT_TRUE(now == piece) << FirstDifference(piece, now);
  }
  ::close(again);
}

}  // namespace
}  // namespace quadrel::test
