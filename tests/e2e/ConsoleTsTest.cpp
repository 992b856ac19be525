// quadrelcmd end to end on transport streams: the real binary on FFmpeg-made TS and M2TS files
// and on built ones, its redirected output compared byte for byte, the video and its side files.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

std::string Progress(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += "<progress>\r";
  }
  return out;
}

class ConsoleTs : public ConsoleRunFixture {};

// FFmpeg's files never split a header, so the file's own 00 00 01 B3 are the video's headers.
TEST_F(ConsoleTs, ConvertsTransportStreamsAndKeepsTheirTime) {
  struct Case {
    const char* sample;
    std::string lines;  // from the aspects to the information line
    uint8_t former, changed;
  };
  const Case cases[] = {
      {"ts_mpeg2.ts",
       "変換元アスペクト:4:3\n変換先アスペクト:16:9\n"
       "MPEG-2 720x480 29.97fps 104857.20kbps 0:00:01.935 1,251,892\n",
       0x24, 0x34},
      {"m2ts_mpeg2.m2ts",
       "変換元アスペクト:16:9\n変換先アスペクト:4:3\n"
       "MPEG-2 720x576 25fps 104857.20kbps 0:00:01.920 1,308,672\n",
       0x33, 0x23},
      {"hdv_1440.m2t",
       "変換元アスペクト:16:9\n変換先アスペクト:4:3\n"
       "MPEG-2 1440x1080 25fps 104857.20kbps 0:00:00.960 2,072,324\n",
       0x33, 0x23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Copy(c.sample, "clip.ts");
    const Bytes before = ReadFile(path);
    const std::vector<uint64_t> headers = FindSequenceHeaders(before);
    ASSERT_GT(headers.size(), 1u);

    const ConsoleOutcome run = RunQuadrelcmdText({path});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(MaskConsoleProgress(run.text),
              kConsoleBanner + c.lines + Progress(headers.size()) + "\n変換済(iniファイル作成)\n");
    Bytes expected = before;
    std::string backup = std::to_string(c.former) + "\r\n";
    for (const uint64_t header : headers) {
      EXPECT_EQ(before[header + 7], c.former);
      expected[header + 7] = c.changed;
      backup += std::to_string(header + 7) + "\r\n";
    }
    EXPECT_EQ(FirstDifference(expected, ReadFile(path)), "equal");
    EXPECT_EQ(ReadText(dir_.File("clip.ini")), backup);
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);

    // Undone from the backup file, byte for byte.
    const ConsoleOutcome restored = RunQuadrelcmdText({"--restore", path});
    EXPECT_EQ(restored.exit_code, 0) << restored.text;
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    std::filesystem::remove(path);
    std::filesystem::remove(dir_.File("clip.ini"));
  }
}

// -l on an M2TS file: FFmpeg starts each header right after the PES header, so the four bytes
// of the packet up to byte 7 are the header's own; -r changes nothing in a transport stream.
TEST_F(ConsoleTs, ListsTheHeadersOfAnM2tsFile) {
  const std::string path = Copy("m2ts_mpeg1.m2ts", "clip.m2ts");
  const Bytes before = ReadFile(path);
  const std::vector<uint64_t> headers = FindSequenceHeaders(before);
  std::string list = path + " sequence header list\r\n";
  for (const uint64_t header : headers) {
    char line[80];
    std::snprintf(line, sizeof line, "%12llu %08llx 16 00 f0 c4 (-)\r\n",
                  static_cast<unsigned long long>(header + 7),
                  static_cast<unsigned long long>(header + 7));
    list += line;
  }
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-l", "-o8"}, std::vector<std::string>{"-r", "-l", "-o8"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> args = options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, 0);
    const std::string echoes =
        options[0] == "-r" ? "-r オプションセット\n-l オプションセット\n-o オプションセット\n"
                           : "-l オプションセット\n-o オプションセット\n";
    EXPECT_EQ(MaskConsoleProgress(run.text),
              kConsoleBanner + echoes +
                  "変換元アスペクト:4:3(NTSC)\n変換先アスペクト:4:3(PAL)\n"
                  "MPEG-1 352x240 29.97fps 104857.20kbps 0:00:01.935 485,376\n" +
                  Progress(headers.size()) + "\nリストアップ終了\n");
    EXPECT_EQ(ReadText(dir_.File("clip.txt")), list);
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_FALSE(FileExists(dir_.File("clip.ini")));
  }
}

// Transport streams without readable MPEG video: one line, exit 5, nothing created or changed.
TEST_F(ConsoleTs, RefusesTransportStreamsWithoutVideoItCanRead) {
  TsBuilder scrambled;
  scrambled.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x02, 0x100}});
  for (int i = 0; i < 6; ++i) {
    scrambled.Packet(0x100, Concat({PesHeader(0xE0, 0), SequenceHeader(720, 480, 2, 4)}),
                     {.unit_start = true, .scrambling = 2});
  }
  TsBuilder vvc;
  vvc.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x33, 0x100}});
  vvc.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x00, 0xA1}, PictureData(2000)}));
  TsBuilder hevc;  // HEVC, followed now: an access unit delimiter, no SPS
  hevc.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x24, 0x100}});
  hevc.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x46, 0x01}, PictureData(2000)}));
  TsBuilder mpeg4;  // MPEG-4 Part 2: its group-of-VOP start code reads as a sequence header's
  mpeg4.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x10, 0x100}});
  const Bytes group_of_vop = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00, 0x00};
  for (int i = 0; i < 4; ++i) {
    mpeg4.Pes(0x100, Concat({group_of_vop, PictureData(500)}));
  }
  TsBuilder other;  // a map that lists no video
  other.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x0F, 0x100}});
  other.Pes(0x100, PictureData(2000), 0xC0);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  std::vector<Case> cases = {
      {"built VVC", vvc.bytes(), "VVCのビデオには対応していません\n"},
      {"built HEVC without an SPS", hevc.bytes(),
       "HEVCのシーケンスパラメータセットが見つかりません\n"},
      {"built MPEG-4", mpeg4.bytes(), "MPEG-4のビデオには対応していません\n"},
      {"no video", other.bytes(), "MPEG-1/MPEG-2/H.264/HEVCのビデオがありません\n"},
      {"scrambled", scrambled.bytes(), "ビデオがスクランブルされています\n"},
  };
  if (const std::string sample = SamplePath("ts_mpeg4.ts"); !sample.empty()) {
    cases.push_back({"FFmpeg's MPEG-4", ReadFile(sample), "MPEG-4のビデオには対応していません\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string option : {"-o3", "-l"}) {
      const std::string path = dir_.File("clip.ts");
      WriteFile(path, c.bytes);
      const ConsoleOutcome run = RunQuadrelcmdText({option, path});
      EXPECT_EQ(run.exit_code, 5);
      const std::string echo = option == "-l" ? "-l オプションセット\n" : "-o オプションセット\n";
      EXPECT_EQ(run.text, kConsoleBanner + echo + c.message);
      EXPECT_EQ(FirstDifference(c.bytes, ReadFile(path)), "equal");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                              std::filesystem::directory_iterator()),
                1);
    }
  }
}

}  // namespace
}  // namespace quadrel::test
