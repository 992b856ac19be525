// quadrelcmd over several files and folders, the real binary: a table of runs with mixed
// outcomes, folders walked with -R (and links that point out of them), --info that leaves every
// byte and time stamp as it was, and --json read back by a JSON reader and checked against
// FFprobe for each family.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/DiscFiles.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

namespace fs = std::filesystem;

// A file's bytes and time stamps, or a folder's or link's time stamps: what a run that writes
// nothing leaves as it was. The status-change time moves with any write or any time set.
struct EntryState {
  Bytes bytes;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const EntryState&) const = default;
};

std::map<std::string, EntryState> TreeState(const std::string& root) {
  std::map<std::string, EntryState> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
    EntryState& noted = state[entry.path().string()];
    noted.modified_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    noted.changed_ns = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      noted.bytes = ReadFile(entry.path().string());
    }
  }
  return state;
}

class ConsoleFiles : public ConsoleRunFixture {
protected:
  // A copy of a sample at `name` under the test's folder (folders made as needed).
  std::string Place(const std::string& sample, const std::string& name) {
    fs::create_directories(fs::path(dir_.File(name)).parent_path());
    return Copy(sample, name);
  }
};

// The output after the banner and the option echoes, cut into the blocks that begin with a
// "ファイル:" line; the count of files at the end is a block of its own.
std::vector<std::string> Blocks(const std::string& text, const std::string& prefix) {
  std::vector<std::string> blocks;
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  size_t at = prefix.size();
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string line = text.substr(at, end - at);
    if (blocks.empty() || line.starts_with("ファイル:") ||
        line.find("個のファイルを処理し") != std::string::npos) {
      blocks.emplace_back();
    }
    blocks.back() += line;
    at = end;
  }
  return blocks;
}

// Each row: the files of a run (the name alone stands for the test's copy) with the worst exit
// code; each file's block is the very output a run of that file alone prints.
TEST_F(ConsoleFiles, SeveralFilesEachWithItsOwnBlockAndTheWorstExitCode) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> changed;
  };
  const Case cases[] = {
      {{"43.mpg", "169.mpg"}, 0, {"43.mpg", "169.mpg"}},  // both converted
      {{"-o3", "43.mpg", "169.mpg"}, 4, {"43.mpg"}},      // one at its target
      {{"notes.txt", "43.mpg"}, 5, {"43.mpg"}},           // not MPEG first
      {{"43.mpg", "sub", "notes.txt"}, 6, {"43.mpg"}},    // a folder: no file to open
      {{"43.mpg", "missing.mpg", "169.mpg"}, 2, {"43.mpg", "169.mpg"}},  // a name of nothing
      {{"empty.mpg", "169.mpg"}, 1, {"169.mpg"}},                        // empty
  };
  const std::map<std::string, std::string> samples = {{"43.mpg", "dvd_ntsc_43.mpg"},
                                                      {"169.mpg", "dvd_pal_169.mpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::map<std::string, Bytes> before;
    for (const auto& [name, sample] : samples) {
      before[name] = ReadFile(Copy(sample, name));
    }
    WriteText(dir_.File("notes.txt"), "not a video\n");
    WriteFile(dir_.File("empty.mpg"), {});
    fs::create_directories(dir_.File("sub"));
    std::filesystem::remove(dir_.File("43.ini"));
    std::filesystem::remove(dir_.File("169.ini"));

    std::vector<std::string> args;
    std::string prefix = kConsoleBanner;
    for (const std::string& arg : c.args) {
      args.push_back(arg[0] == '-' ? arg : dir_.File(arg));
      if (arg == "-o3") {
        prefix += "-o オプションセット\n";
      }
    }
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    for (const auto& [name, bytes] : before) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end();
      EXPECT_EQ(FirstDifference(bytes, ReadFile(dir_.File(name))) != "equal", changed) << name;
    }

    // The blocks, in the order given, then the count.
    const std::vector<std::string> blocks = Blocks(MaskConsoleProgress(run.text), prefix);
    size_t files = 0;
    for (const std::string& arg : c.args) {
      files += arg[0] == '-' ? 0u : 1u;
    }
    ASSERT_EQ(blocks.size(), files + 1) << run.text;
    EXPECT_EQ(blocks.back(),
              std::to_string(files) + "個のファイルを処理し、0個をスキップしました\n");
    size_t k = 0;
    for (const std::string& arg : c.args) {
      if (arg[0] == '-') {
        continue;
      }
      const std::string& block = blocks[k++];
      const std::string name_line = "ファイル:" + dir_.File(arg) + "\n";
      ASSERT_TRUE(block.starts_with(name_line)) << block;
      if (arg == "missing.mpg") {
        EXPECT_EQ(block, name_line + "ファイルが見つかりません\n");
        continue;
      }
      // The same file alone, in a folder of its own, as it was before this run.
      TempDir alone;
      const std::string path = alone.File(arg);
      if (samples.count(arg) > 0) {
        fs::copy_file(SamplePath(samples.at(arg)), path);
      } else if (arg == "sub") {
        fs::create_directories(path);
      } else {
        fs::copy_file(dir_.File(arg), path);
      }
      std::vector<std::string> single_args(args.begin(), args.end());
      single_args.erase(std::remove_if(single_args.begin(), single_args.end(),
                                       [](const std::string& a) { return a[0] != '-'; }),
                        single_args.end());
      single_args.push_back(path);
      const ConsoleOutcome single = RunQuadrelcmdText(single_args);
      EXPECT_EQ(name_line + MaskConsoleProgress(single.text).substr(prefix.size()), block);
    }
  }
}

// A folder that is no DVD-Video folder is refused as it always was unless -R is given; then the
// videos under it are taken by their content in a stable order, everything else skipped and
// counted, and no link is followed out of the tree. --restore -R takes the same videos back.
TEST_F(ConsoleFiles, FolderWalkedOnlyWithRecursionAndNeverThroughALink) {
  const std::string root = dir_.File("root");
  const std::string outside = dir_.File("outside");
  std::map<std::string, Bytes> videos;
  for (const auto& [name, sample] :
       std::map<std::string, std::string>{{"root/a.mpg", "dvd_ntsc_43.mpg"},
                                          {"root/sub/b.ts", "ts_mpeg2.ts"},
                                          {"root/sub/deeper/c.m2v", "es_mpeg2.m2v"},
                                          {"outside/far.mpg", "dvd_ntsc_43.mpg"},
                                          {"outside/dir/far2.mpg", "dvd_pal_169.mpg"}}) {
    videos[dir_.File(name)] = ReadFile(Place(sample, name));
  }
  WriteText(dir_.File("root/sub/notes.txt"), "not a video\n");
  WriteFile(dir_.File("root/empty.mpg"), {});
  fs::create_symlink(dir_.File("outside/far.mpg"), dir_.File("root/link.mpg"));
  fs::create_directory_symlink(dir_.File("outside/dir"), dir_.File("root/outdir"));
  const auto outside_before = TreeState(outside);
  const auto root_before = TreeState(root);

  const ConsoleOutcome refused = RunQuadrelcmdText({root});
  EXPECT_EQ(refused.exit_code, 6);
  EXPECT_EQ(refused.text, kConsoleBanner +
                              "何らかの原因で、読み書きができない状態です(1)\n"
                              "通常のファイルではありません\n\n");
  EXPECT_TRUE(TreeState(root) == root_before);

  const std::vector<std::string> taken = {dir_.File("root/a.mpg"), dir_.File("root/sub/b.ts"),
                                          dir_.File("root/sub/deeper/c.m2v")};
  const ConsoleOutcome walked = RunQuadrelcmdText({"-R", root});
  EXPECT_EQ(walked.exit_code, 0);
  std::string names;
  for (const std::string& line : Blocks(MaskConsoleProgress(walked.text), kConsoleBanner)) {
    names += line.substr(0, line.find('\n') + 1);
  }
  EXPECT_EQ(names, "ファイル:" + taken[0] + "\nファイル:" + taken[1] + "\nファイル:" + taken[2] +
                       "\n3個のファイルを処理し、4個をスキップしました\n");
  for (const std::string& path : taken) {
    EXPECT_NE(FirstDifference(videos[path], ReadFile(path)), "equal") << path;
    EXPECT_EQ(ModificationTimeNs(path), kOldTime) << path;
  }
  EXPECT_TRUE(TreeState(outside) == outside_before) << "nothing outside the tree is touched";

  // The backup files and the text files are no videos: the same three come back.
  const ConsoleOutcome restored = RunQuadrelcmdText({"--restore", "-R", root});
  EXPECT_EQ(restored.exit_code, 0);
  EXPECT_EQ(restored.text, kConsoleBanner + "復元対象:" + taken[0] +
                               "\n復元済\n復元対象:" + taken[1] + "\n復元済\n復元対象:" + taken[2] +
                               "\n復元済\n3個のファイルを処理し、7個をスキップしました\n");
  for (const std::string& path : taken) {
    EXPECT_EQ(FirstDifference(videos[path], ReadFile(path)), "equal") << path;
  }
  EXPECT_TRUE(TreeState(outside) == outside_before);
}

// The videos of every family and a DVD-Video folder, looked at with --info in words and in JSON:
// every byte and every time stamp stays as it was, and no file is made.
TEST_F(ConsoleFiles, InfoWritesNothingAndTouchesNoTimeStamp) {
  const std::string root = dir_.File("root");
  for (const auto& [name, sample] :
       std::map<std::string, std::string>{{"root/ps.mpg", "dvd_ntsc_43.mpg"},
                                          {"root/es.m2v", "es_mpeg2.m2v"},
                                          {"root/ts.ts", "ts_mpeg2.ts"},
                                          {"root/avc.264", "avc_ntsc_1011.264"},
                                          {"root/avc.ts", "avc_hdv_43.ts"},
                                          {"root/hevc.265", "hevc_ntsc_1011.265"}}) {
    Place(sample, name);
  }
  const bool disc = CopyDisc("ntsc43", dir_.File("root/disc"), kOldTime);
  const auto before = TreeState(root);

  const ConsoleOutcome text = RunQuadrelcmdText({"--info", "-R", root});
  EXPECT_EQ(text.exit_code, 0);
  const ConsoleOutcome json = RunQuadrelcmdText({"--json", "-i", "-l", "-R", root});
  EXPECT_EQ(json.exit_code, 0);
  const ConsoleOutcome ps = RunQuadrelcmdText({"-o2", "--info", "-l", dir_.File("root/ps.mpg")});
  EXPECT_EQ(ps.exit_code, 0);
  EXPECT_TRUE(TreeState(root) == before) << "a look writes nothing and sets no time";

  // A file at the target is no failure of a look: its lines as a conversion would begin them.
  EXPECT_TRUE(std::regex_match(
      ps.text, std::regex(kConsoleBanner + "-o オプションセット\n-l オプションセット\n"
                                           "変換元アスペクト:4:3\n変換先アスペクト:4:3\n"
                                           "MPEG-2 720x480 29\\.97fps [^\n]+\n")))
      << ps.text;
  EXPECT_NE(text.text.find("ファイル:" + dir_.File("root/ps.mpg") +
                           "\n変換元アスペクト:4:3\n変換先アスペクト:16:9\nMPEG-2 720x480"),
            std::string::npos)
      << text.text;
  const std::vector<JsonValue> lines = ParseJsonLines(json.text);
  ASSERT_EQ(lines.size(), disc ? 8u : 7u) << json.text;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["status"].text(), "analysed");
    EXPECT_EQ(lines[i]["headers_changed"].integer(), 0);
  }
  EXPECT_EQ(lines.back()["type"].text(), "summary");
}

// One run over a file of each family and a DVD-Video folder with --json: every line a JSON object,
// the stream as FFprobe reads it, the outcome as the files show it; then a look and a restore of
// the same files in JSON, UTF-8 whatever character set the texts would take.
TEST_F(ConsoleFiles, JsonForEachFamilyAgreesWithFfprobe) {
  if (*kFfprobeProgram == '\0') {
    GTEST_SKIP() << "ffprobe missing";
  }
  struct Family {
    const char* sample;
    const char* name;
    const char* kind;
    const char* codec;
    int aspect;
    std::string aspect_name;
    int target;
    std::string target_name;
    const char* dar_after;  // FFprobe's display aspect ratio once converted
  };
  // Names of their own: two videos of one base name would share one backup file.
  const Family families[] = {
      {"dvd_ntsc_43.mpg", "ps.mpg", "PS", "MPEG-2", 2, "4:3", 3, "16:9", "16:9"},
      {"es_mpeg2.m2v", "es.m2v", "ES", "MPEG-2", 2, "4:3", 3, "16:9", "16:9"},
      {"ts_mpeg2.ts", "ts.ts", "TS", "MPEG-2", 2, "4:3", 3, "16:9", "16:9"},
      {"avc_hdv_43.ts", "hdv.ts", "TS", "H.264", 14, "16:9 SAR 4:3(14)", 1, "4:3 SAR 1:1(1)",
       "4:3"},
      {"avc_ntsc_1011.264", "ntsc.264", "ES", "H.264", 3, "4:3 SAR 10:11(3)", 5,
       "16:9 SAR 40:33(5)", "20:11"},
      {"hevc_hdv_43.m2ts", "hevc.m2ts", "M2TS", "HEVC", 14, "16:9 SAR 4:3(14)", 1, "4:3 SAR 1:1(1)",
       "4:3"},
  };
  std::vector<std::string> args = {"--json"};
  std::map<std::string, Bytes> before;
  for (const Family& family : families) {
    args.push_back(Copy(family.sample, family.name));
    before[args.back()] = ReadFile(args.back());
  }
  const std::string disc = dir_.File("disc");
  const bool with_disc = CopyDisc("ntsc43", disc, kOldTime);
  if (with_disc) {
    args.push_back(disc);
  }

  const ProcessResult run = RunQuadrelcmd(args, {"QUADREL_OUTPUT_CHARSET=EUC-JP"});
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<JsonValue> lines = ParseJsonLines(run.output);
  ASSERT_EQ(lines.size(), std::size(families) + (with_disc ? 2 : 1)) << run.output;
  std::vector<int64_t> changed;
  for (size_t i = 0; i < std::size(families); ++i) {
    const Family& family = families[i];
    const JsonValue& file = lines[i];
    const std::string path = dir_.File(family.name);
    SCOPED_TRACE(path);
    EXPECT_EQ(file["format_version"].integer(), 1);
    EXPECT_EQ(file["type"].text(), "file");
    EXPECT_EQ(file["path"].text(), path);
    EXPECT_EQ(file["kind"].text(), family.kind);
    EXPECT_EQ(file["codec"].text(), family.codec);
    EXPECT_EQ(std::to_string(file["width"].integer()), FfprobeField(path, "width"));
    EXPECT_EQ(std::to_string(file["height"].integer()), FfprobeField(path, "height"));
    const std::string rate = FfprobeField(path, "r_frame_rate");  // "30000/1001"
    const double fps = std::stod(rate) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(file["frame_rate"].number(), fps, 0.001);
    EXPECT_EQ(file["size"].integer(), static_cast<int64_t>(before[path].size()));
    EXPECT_EQ(file["aspect"]["code"].integer(), family.aspect);
    EXPECT_EQ(file["aspect"]["name"].text(), family.aspect_name);
    EXPECT_EQ(file["target"]["code"].integer(), family.target);
    EXPECT_EQ(file["target"]["name"].text(), family.target_name);
    EXPECT_EQ(file["status"].text(), "converted");
    EXPECT_EQ(file["exit_code"].integer(), 0);
    EXPECT_EQ(file["message"].text(), "変換済(iniファイル作成)");
    EXPECT_TRUE(file["list_file"].is_null());
    // The backup file holds a line for each byte changed: one per header (H.264, HEVC: one or
    // two).
    const std::string backup = path.substr(0, path.rfind('.')) + ".ini";
    EXPECT_EQ(file["backup_file"].text(), backup);
    const std::string lines_text = ReadText(backup);
    const auto positions =
        static_cast<int64_t>(std::count(lines_text.begin(), lines_text.end(), '\n')) - 1;
    const int64_t headers = file["headers_changed"].integer();
    EXPECT_GT(headers, 0);
    const bool sps = std::string(family.codec) == "H.264" || std::string(family.codec) == "HEVC";
    EXPECT_TRUE(sps ? headers <= positions : headers == positions)
        << headers << " headers, " << positions << " positions";
    changed.push_back(positions);
    EXPECT_EQ(FfprobeDisplayAspect(path), family.dar_after);
  }
  if (with_disc) {
    const JsonValue& entry = lines[std::size(families)];
    EXPECT_EQ(entry["type"].text(), "disc");
    EXPECT_EQ(entry["path"].text(), disc);
    EXPECT_EQ(entry["disc_folder"].text(), disc + "/VIDEO_TS");
    EXPECT_EQ(entry["kind"].text(), "DVD");
    EXPECT_EQ(entry["status"].text(), "converted");
    EXPECT_EQ(entry["backup_folder"].text(), disc + "/VIDEO_TS.quadrel");
    const std::vector<JsonValue>& sets = entry["title_sets"].array();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]["name"].text(), "VTS_01");
    EXPECT_EQ(sets[0]["codec"].text(), "MPEG-2");
    EXPECT_EQ(sets[0]["aspect"]["name"].text(), "4:3");
    EXPECT_EQ(sets[0]["ifo_aspect"].text(), "4:3");
    EXPECT_EQ(sets[0]["target"]["name"].text(), "16:9");
    EXPECT_EQ(sets[0]["plan"].text(), "convert");
    EXPECT_GT(sets[0]["headers_changed"].integer(), 0);
    EXPECT_EQ(entry["headers_changed"].integer(), sets[0]["headers_changed"].integer());
    EXPECT_EQ(FfprobeDisplayAspect(disc + "/VIDEO_TS/VTS_01_1.VOB"), "16:9");
  }
  EXPECT_EQ(lines.back()["type"].text(), "summary");
  EXPECT_EQ(lines.back()["handled"].integer(), static_cast<int64_t>(lines.size() - 1));

  // A look: each file now declares its former target, and has its backup file.
  args[0] = "--info";
  args.insert(args.begin(), "--json");
  const std::vector<JsonValue> looked = ParseJsonLines(RunQuadrelcmd(args).output);
  ASSERT_EQ(looked.size(), lines.size());
  for (size_t i = 0; i < std::size(families); ++i) {
    EXPECT_EQ(looked[i]["status"].text(), "analysed");
    EXPECT_EQ(looked[i]["aspect"]["code"].integer(), families[i].target);
    EXPECT_EQ(looked[i]["backup_file"].text(), lines[i]["backup_file"].text());
  }

  // A file at its target: the words that say so, without their line feed.
  const std::vector<JsonValue> again =
      ParseJsonLines(RunQuadrelcmd({"--json", "-o3", dir_.File("ps.mpg")}).output);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["status"].text(), "at-target");
  EXPECT_EQ(again[0]["exit_code"].integer(), 4);
  EXPECT_EQ(again[0]["message"].text(), "変換先アスペクトが指定されていません");

  // And back, the same lines in English.
  args[1] = "--restore";
  const ProcessResult restored = RunQuadrelcmd(args, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(restored.exit_code, 0);
  const std::vector<JsonValue> back = ParseJsonLines(restored.output);
  ASSERT_EQ(back.size(), lines.size());
  for (size_t i = 0; i < std::size(families); ++i) {
    EXPECT_EQ(back[i]["type"].text(), "restore");
    EXPECT_EQ(back[i]["status"].text(), "restored");
    EXPECT_EQ(back[i]["message"].text(), "Restored");
    EXPECT_EQ(back[i]["bytes_restored"].integer(), changed[i]);
    const std::string path = back[i]["path"].text();
    EXPECT_EQ(FirstDifference(before[path], ReadFile(path)), "equal") << path;
  }
}

}  // namespace
}  // namespace quadrel::test
