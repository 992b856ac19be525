// The engine on real files made by FFmpeg (scripts/make-samples): FFmpeg's own tools judge the
// result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/Engine.h"
#include "core/undo/Restore.h"
#include "core/undo/SideFiles.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

std::string Probe(const std::string& path, const std::string& field) {
  const ProcessResult r =
      RunProcess(kFfprobeProgram, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=" + field, "-of", "default=nw=1:nk=1", path});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  // The first line: ffprobe names a transport stream's streams once more under their program.
  std::string value = r.output.substr(0, r.output.find('\n'));
  while (!value.empty() && value.back() == '\r') {
    value.pop_back();
  }
  return value;
}

// The checksums of the decoded frames, without the heading lines (which name the aspect).
std::string FrameChecksums(const std::string& path) {
  const ProcessResult r = RunProcess(kFfmpegProgram, {"-nostdin", "-v", "error", "-i", path, "-map",
                                                      "0:v:0", "-f", "framemd5", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  std::istringstream in(r.output);
  std::string line;
  std::string frames;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      frames += line + "\n";
    }
  }
  return frames;
}

// Byte 7 of every sequence header of the file's video stream, as FFmpeg extracts that stream.
std::vector<uint8_t> SequenceHeaderBytes7(const std::string& path, const std::string& format,
                                          const TempDir& dir) {
  std::string es = path;
  if (format != "raw") {
    es = dir.File("extracted.es");
    const ProcessResult r =
        RunProcess(kFfmpegProgram, {"-nostdin", "-v", "error", "-y", "-i", path, "-map", "0:v:0",
                                    "-c", "copy", "-f", format, es});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
  }
  const Bytes bytes = ReadFile(es);
  std::vector<uint8_t> found;
  for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
      found.push_back(bytes[i + 7]);
    }
  }
  return found;
}

// The sample aspect ratio of every decoded frame, in order, as FFprobe reads it.
std::vector<std::string> FrameAspects(const std::string& path) {
  const ProcessResult r =
      RunProcess(kFfprobeProgram, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "frame=sample_aspect_ratio", "-of", "csv=p=0", path});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  std::istringstream in(r.output);
  std::vector<std::string> aspects;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ',' || line.back() == '\r')) {
      line.pop_back();
    }
    if (!line.empty()) {
      aspects.push_back(line);
    }
  }
  return aspects;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
  return lines;
}

TEST(EngineSamples, ConvertedFilesDecodeTheSameWithTheNewAspect) {
  if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0') {
    GTEST_SKIP() << "needs ffmpeg and ffprobe";
  }
  struct Case {
    const char* sample;
    const char* es_format;  // how FFmpeg extracts the video stream; "raw": the file is one
    int target;
    const char* field;
    const char* expected;
  };
  const Case cases[] = {
      {"dvd_ntsc_43.mpg", "mpeg2video", 3, "display_aspect_ratio", "16:9"},
      {"dvd_pal_169.mpg", "mpeg2video", 2, "display_aspect_ratio", "4:3"},
      {"vcd_ntsc.mpg", "mpeg1video", 1, "sample_aspect_ratio", "1:1"},
      {"es_mpeg2.m2v", "raw", 3, "display_aspect_ratio", "16:9"},
      {"es_mpeg1.m1v", "raw", 1, "sample_aspect_ratio", "1:1"},
      {"ts_mpeg2.ts", "mpeg2video", 3, "display_aspect_ratio", "16:9"},
      {"ts_mpeg1.ts", "mpeg1video", 1, "sample_aspect_ratio", "1:1"},
      {"m2ts_mpeg2.m2ts", "mpeg2video", 2, "display_aspect_ratio", "4:3"},
      {"m2ts_mpeg1.m2ts", "mpeg1video", 1, "sample_aspect_ratio", "1:1"},
      {"hdv_1440.m2t", "mpeg2video", 2, "display_aspect_ratio", "4:3"},
      {"ts_two_programs.ts", "mpeg2video", 3, "display_aspect_ratio", "16:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string sample = SamplePath(c.sample);
    ASSERT_FALSE(sample.empty()) << "run scripts/make-samples";
    TempDir dir;
    const std::string video = dir.File(c.sample);
    std::filesystem::copy_file(sample, video);
    const Bytes original = ReadFile(video);
    const std::string frames = FrameChecksums(video);
    ASSERT_FALSE(frames.empty());
    const size_t headers = SequenceHeaderBytes7(video, c.es_format, dir).size();
    ASSERT_GT(headers, 1u);

    RecordingHooks hooks;
    ConversionJob job;
    job.path = video;
    job.target_aspect = c.target;
    ASSERT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);

    EXPECT_EQ(Probe(video, c.field), c.expected);
    EXPECT_EQ(FrameChecksums(video), frames);
    // Every sequence header of the video stream, counted by FFmpeg's extraction, now carries
    // the target; the backup file lists each of them.
    const auto bytes7 = SequenceHeaderBytes7(video, c.es_format, dir);
    EXPECT_EQ(bytes7.size(), headers);
    for (const uint8_t byte7 : bytes7) {
      EXPECT_EQ(byte7 >> 4, c.target);
    }
    const auto backup =
        ReadBackupFile(dir.File(std::filesystem::path(c.sample).stem().string() + ".ini"));
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(backup->positions.size(), headers);

    // The only bytes that differ are listed; writing the first line's byte back at each listed
    // position gives the original file back.
    Bytes converted = ReadFile(video);
    ASSERT_EQ(converted.size(), original.size());
    for (const uint64_t position : backup->positions) {
      ASSERT_LT(position, converted.size());
      EXPECT_EQ(original[position], backup->former_byte);
      converted[position] = backup->former_byte;
    }
    EXPECT_EQ(FirstDifference(original, converted), "equal");

    // The restore puts every listed byte back.
    const RestoreResult restored = RestoreFile(video);
    EXPECT_EQ(restored.status, RestoreStatus::kRestored);
    EXPECT_EQ(FirstDifference(original, ReadFile(video)), "equal");
  }
}

// Two programs of different picture sizes: only the first program's video changes, and every
// changed byte lies in the payload of a packet of its PID (0x100).
TEST(EngineSamples, OnlyTheFirstProgramOfATransportStreamChanges) {
  if (*kFfprobeProgram == '\0') {
    GTEST_SKIP() << "needs ffprobe";
  }
  const std::string sample = SamplePath("ts_two_programs.ts");
  ASSERT_FALSE(sample.empty()) << "run scripts/make-samples";
  TempDir dir;
  const std::string video = dir.File("two.ts");
  std::filesystem::copy_file(sample, video);
  const Bytes original = ReadFile(video);
  const auto second_probe = [&] {
    return RunProcess(kFfprobeProgram,
                      {"-v", "error", "-select_streams", "v:1", "-show_entries",
                       "stream=width,display_aspect_ratio", "-of", "compact", video})
        .output;
  };
  const std::string second_before = second_probe();
  ASSERT_NE(second_before.find("width=352"), std::string::npos) << second_before;

  RecordingHooks hooks;
  ConversionJob job;
  job.path = video;
  job.target_aspect = 3;
  ASSERT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
  EXPECT_EQ(Probe(video, "display_aspect_ratio"), "16:9");
  EXPECT_EQ(second_probe(), second_before);

  const Bytes converted = ReadFile(video);
  ASSERT_EQ(converted.size(), original.size());
  size_t changed = 0;
  for (size_t i = 0; i < converted.size(); ++i) {
    if (converted[i] == original[i]) {
      continue;
    }
    ++changed;
    const size_t packet = i - i % 188;
    const int pid = (original[packet + 1] & 0x1F) << 8 | original[packet + 2];
    const size_t payload = (original[packet + 3] & 0x20) != 0 ? 5 + original[packet + 4] : 4;
    EXPECT_EQ(pid, 0x100) << "byte " << i;
    EXPECT_GE(i - packet, payload) << "byte " << i;
  }
  EXPECT_EQ(changed, SequenceHeaderBytes7(sample, "mpeg2video", dir).size());
}

// Encodes of different aspect codes joined into one stream (scripts/make-samples): every header
// changes, the backup file keeps the own byte of each header whose code differs from the first
// one's, and the restore gives the original back byte for byte, frame aspects included.
TEST(EngineSamples, JoinedEncodesOfSeveralAspectsRestoreExactly) {
  if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0') {
    GTEST_SKIP() << "needs ffmpeg and ffprobe";
  }
  struct Case {
    const char* sample;
    const char* es_format;
    int target;
    const char* converted_aspect;  // every frame's sample aspect ratio after the conversion
  };
  const Case cases[] = {
      {"mixed_pal.m2v", "raw", 2, "16:15"},         // 16:9, 4:3, 16:9 -> 4:3
      {"mixed3_pal.m2v", "raw", 3, "64:45"},        // 4:3, 16:9, 1:1 -> 16:9
      {"mixed_dvd.mpg", "mpeg2video", 2, "16:15"},  // 16:9, 4:3, 16:9 -> 4:3
      {"mixed_dvd.mpg", "mpeg2video", 3, "64:45"},  // the 4:3 part only changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sample << " to " << c.target);
    const std::string sample = SamplePath(c.sample);
    ASSERT_FALSE(sample.empty()) << "run scripts/make-samples";
    TempDir dir;
    const std::string video = dir.File(c.sample);
    std::filesystem::copy_file(sample, video);
    const Bytes original = ReadFile(video);
    const std::vector<std::string> aspects = FrameAspects(video);
    ASSERT_GE(std::set<std::string>(aspects.begin(), aspects.end()).size(), 2u);
    // Headers whose byte 7 differs from the first one's, as FFmpeg extracts the stream.
    const auto bytes7 = SequenceHeaderBytes7(video, c.es_format, dir);
    ASSERT_GT(bytes7.size(), 2u);
    const auto differing =
        std::count_if(bytes7.begin(), bytes7.end(), [&](uint8_t b) { return b != bytes7[0]; });
    ASSERT_GT(differing, 0);

    RecordingHooks hooks;
    ConversionJob job;
    job.path = video;
    job.target_aspect = c.target;
    ASSERT_EQ(RewriteAspect(job, hooks, kDefaultHeaderSearchLimit), RC_BACKUP_CREATED);
    for (const std::string& aspect : FrameAspects(video)) {
      ASSERT_EQ(aspect, c.converted_aspect);
    }

    // "position" where the header held the first line's byte, "position byte" where it did not.
    const std::string backup_path =
        dir.File(std::filesystem::path(c.sample).stem().string() + ".ini");
    const std::vector<std::string> lines = Lines(ReadText(backup_path));
    ASSERT_EQ(lines.size(), bytes7.size() + 1);
    EXPECT_EQ(lines[0], std::to_string(bytes7[0]));
    long with_own_byte = 0;
    for (size_t k = 1; k < lines.size(); ++k) {
      const uint64_t position = std::stoull(lines[k]);
      ASSERT_LT(position, original.size());
      const uint8_t former = original[position];
      EXPECT_EQ(former, bytes7[k - 1]);
      const bool own = former != bytes7[0];
      EXPECT_EQ(lines[k], std::to_string(position) + (own ? " " + std::to_string(former) : ""));
      with_own_byte += own ? 1 : 0;
    }
    EXPECT_EQ(with_own_byte, differing);

    const std::string backup = ReadText(backup_path);
    const RestoreResult restored = RestoreFile(video);
    EXPECT_EQ(restored.status, RestoreStatus::kRestored);
    EXPECT_EQ(restored.bytes_written, bytes7.size());
    EXPECT_EQ(FirstDifference(original, ReadFile(video)), "equal");
    EXPECT_EQ(FrameAspects(video), aspects);
    EXPECT_EQ(ReadText(backup_path), backup);
  }
}

}  // namespace
}  // namespace quadrel::test
