// quadrelcmd on DVD-Video folders authored by dvdauthor, judged by independent readers: lsdvd
// (libdvdread, as players read a disc) for the information files, FFprobe for the title VOBs,
// and byte comparisons against the backup files for everything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/undo/SideFiles.h"
#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/support/DiscBuilder.h"
#include "tests/support/DiscFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

namespace fs = std::filesystem;

// Each test works on a scratch copy of an authored disc: it snapshots the bytes, runs the real
// program, then checks exit code, printed text and files against the snapshot. Disc() stamps the
// copy with a known old time, which lets ExpectOldTimes() show that a run put the time back.
// Recorded() turns the backup files in the ".quadrel" folder beside the disc folder into byte
// positions, which must equal the differences found by comparing folders. Restore steps depend on
// the backup files left by the conversion before them, so the order of runs within a test matters.
class ConsoleDvdTest : public ConsoleRunFixture {
protected:
  void SetUp() override {
    // An empty program path means the tool was not found. One disc, ntsc43, stands for the whole
    // authored set; skipping here keeps the test body from running.
    if (DiscPath("ntsc43").empty() || *kLsdvdProgram == '\0' || *kFfprobeProgram == '\0') {
      GTEST_SKIP() << "authored discs, lsdvd or ffprobe missing; run scripts/make-discs";
    }
  }

  // A copy of the authored disc `name` in the test's folder: its root (the folder above its
  // VIDEO_TS), every file with the old modification time.
  std::string Disc(const std::string& name) {
    // The copy is named after the disc, so a second call with the same name in one test would land
    // on the same folder.
    const std::string root = dir_.File(name);
    EXPECT_TRUE(CopyDisc(name, root, kOldTime));
    return root;
  }

  // The disc folder of a copy: VIDEO_TS in whatever case it has.
  static std::string DiscFolder(const std::string& root) {
    // The names are compared whole, so a "VIDEO_TS.quadrel" folder beside it is not picked up. The
    // path keeps the case found on disk, which callers need to build the side folder's name. A
    // mixed-case name gives an empty string.
    for (const auto& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name == "VIDEO_TS" || name == "video_ts") {
        return entry.path().string();
      }
    }
    return {};
  }

  // Every position the disc's backup files record, per disc file (upper-case name).
  static std::map<std::string, std::set<uint64_t>> Recorded(const std::string& side_folder) {
    std::map<std::string, std::set<uint64_t>> recorded;
    // The side folder is walked two levels deep: a folder per set, such as VTS_01, then the files
    // in it. A plain file at the first level would make the inner iterator throw.
    for (const auto& set : fs::directory_iterator(side_folder)) {
      for (const auto& file : fs::directory_iterator(set.path())) {
        const std::string name = file.path().filename().string();
        if (file.path().extension() != ".ini") {
          continue;
        }
        const auto backup = ReadBackupFile(file.path().string());
        EXPECT_TRUE(backup.has_value()) << name;
        // Dropping the four characters of ".ini" leaves the disc file's name: "VTS_01_1.VOB.ini"
        // gives "VTS_01_1.VOB".
        std::string disc_file = name.substr(0, name.size() - 4);
        for (char& c : disc_file) {
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // The map entry is made inside this loop, so a backup file without positions adds no key.
        // The map of changed bytes is filled the same way, which lets the two be compared with ==.
        for (const uint64_t position : backup->positions) {
          recorded[disc_file].insert(position);
        }
      }
    }
    return recorded;
  }

  // Checks that the files of `folder` kept their old modification time.
  static void ExpectOldTimes(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(ModificationTimeNs(entry.path().string()), kOldTime) << entry.path();
    }
  }
};

std::string Upper(std::string name) {
  for (char& c : name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// Joins the two lsdvd fields of each title with a space, in lsdvd's order: aspect "4/3" and
// display format "?" become "4/3 ?".
std::vector<std::string> Aspects(const std::vector<LsdvdTitle>& titles) {
  std::vector<std::string> aspects;
  for (const LsdvdTitle& title : titles) {
    aspects.push_back(title.aspect + " " + title.display_format);
  }
  return aspects;
}

// These must match the joined strings from Aspects() exactly, spaces included.
const std::string kLsdvd4x3 = "4/3 ?";
const std::string kLsdvd16x9 = "16/9 P&S + Letter";

TEST_F(ConsoleDvdTest, ConvertsEveryDiscAndRestoresIt) {
  struct Case {
    const char* disc;
    const char* argument;  // below the copy's root: "" the root itself
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  // The arguments cover the three ways to name a disc: its root, the disc folder, and the disc
  // folder with a trailing slash. No target is given, so 4:3 becomes 16:9 and the reverse;
  // two_sets has one of each and must come out swapped.
  const Case cases[] = {
      {"ntsc43", "", {kLsdvd4x3}, {kLsdvd16x9}},
      {"pal169", "VIDEO_TS", {kLsdvd16x9}, {kLsdvd4x3}},
      {"two_sets", "", {kLsdvd4x3, kLsdvd16x9}, {kLsdvd16x9, kLsdvd4x3}},
      {"menu", "VIDEO_TS/", {kLsdvd16x9}, {kLsdvd4x3}},
      {"lower", "", {kLsdvd4x3}, {kLsdvd16x9}},
      {"split", "", {kLsdvd4x3}, {kLsdvd16x9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disc);
    const std::string root = Disc(c.disc);
    const std::string folder = DiscFolder(root);
    const std::string argument = *c.argument == '\0' ? root : root + "/" + c.argument;
    // A disc that does not start with the expected aspects would make the later checks
    // meaningless, so the test stops here.
    ASSERT_EQ(Aspects(Lsdvd(root)), c.before);
    const FolderBytes original = ReadFolder(folder);

    const ProcessResult run = RunQuadrelcmd({argument});
    ASSERT_EQ(run.exit_code, 0) << FromCp932(run.output);
    EXPECT_EQ(Aspects(Lsdvd(root)), c.after);
    for (const auto& [name, bytes] : original) {
      const std::string upper = Upper(name);
      // "VTS_01_1.VOB" has 12 characters, with the part digit at index 7. A 0 there marks the menu
      // VOB, which is not converted and so is left out.
      if (upper.size() == 12 && upper.substr(0, 4) == "VTS_" && upper[7] != '0' &&
          upper.ends_with(".VOB")) {
        // The title set's aspect, as lsdvd names it for the title set's one title.
        const auto title_set = static_cast<size_t>(std::stoi(upper.substr(4, 2)));
        // VTS_02_1.VOB gives title set 2 and so entry 1 of the expected list. This indexing holds
        // only while each title set has a single title.
        EXPECT_EQ(FfprobeDisplayAspect(folder + "/" + name),
                  c.after.at(title_set - 1) == kLsdvd16x9 ? "16:9" : "4:3")
            << name;
      }
    }

    // Exactly the recorded bytes changed, each within its aspect field: the high four bits of a
    // sequence header's byte 7, the low four of an attribute byte. Menus stay as they were.
    const FolderChanges changes = CompareFolders(original, ReadFolder(folder));
    // The side folder is a sibling of the disc folder, not inside it, so reading the disc folder
    // does not pick up the backup files.
    const std::string side = folder + ".quadrel";
    ASSERT_TRUE(fs::is_directory(side));
    std::map<std::string, std::set<uint64_t>> changed;
    for (const auto& [name, list] : changes) {
      const bool vob = Upper(name).ends_with(".VOB");
      for (const ByteChange& change : list) {
        changed[Upper(name)].insert(change.position);
        // XOR leaves a 1 for each bit that changed, and the mask selects the bits that must not. A
        // VOB byte going from 0x24 to 0x34 gives 0x10, and 0x10 & 0x0F is 0, so it passes; the
        // same change in an IFO would fail against 0xF0.
        EXPECT_EQ((change.before ^ change.after) & (vob ? 0x0F : 0xF0), 0)
            << name << " at " << change.position;
      }
    }
    // Equality checks both directions: no byte changed without being recorded, and no position was
    // recorded for a byte that stayed the same.
    EXPECT_EQ(changed, Recorded(side));
    for (const auto& [name, positions] : changed) {
      EXPECT_FALSE(Upper(name) == "VIDEO_TS.VOB" || Upper(name).ends_with("_0.VOB")) << name;
      // The suffix matches the title sets' information files but not VIDEO_TS.IFO or VIDEO_TS.BUP,
      // whose changed positions are checked only against the backup files.
      if (Upper(name).ends_with("_0.IFO") || Upper(name).ends_with("_0.BUP")) {
        EXPECT_EQ(positions, std::set<uint64_t>{0x200}) << name;
      }
    }
    ExpectOldTimes(folder);

    // The restore gets the same form of argument as the conversion, so each form must lead to the
    // same side folder.
    const ProcessResult restore = RunQuadrelcmd({"--restore", argument});
    EXPECT_EQ(restore.exit_code, 0) << FromCp932(restore.output);
    EXPECT_TRUE(CompareFolders(original, ReadFolder(folder)).empty());
    EXPECT_EQ(Aspects(Lsdvd(root)), c.before);
    ExpectOldTimes(folder);
  }
}

// The whole output of a conversion, its progress reports and information line masked.
TEST_F(ConsoleDvdTest, SaysWhatEachTitleSetDeclaresAndGets) {
  const std::string root = Disc("ntsc43");
  const std::string folder = root + "/VIDEO_TS";
  // The number of progress reports can differ between runs, so a row of them is reduced to one.
  // Bit rate and duration are matched loosely, while frame size, rate and file size must be exact.
  const auto mask = [](const std::string& text) {
    static const std::regex progress("(<progress>\r)+");
    static const std::regex information(
        "MPEG-2 720x480 29\\.97fps [0-9.]+kbps [0-9:.]+ 1,609,728\n");
    return std::regex_replace(
        std::regex_replace(MaskConsoleProgress(text), progress, "<progress>\r"), information,
        "<information>\n");
  };
  // The source line gives two aspects because the VOB headers and the IFO can disagree, as they do
  // after a VOB is converted alone.
  const std::string analysis = "DVDフォルダ:" + folder +
                               "\n"
                               "VTS_01 タイトルVOB 1個\n"
                               "変換元アスペクト:4:3(ストリーム) 4:3(IFO)\n"
                               "変換先アスペクト:16:9\n"
                               "<information>\n";
  // The order is part of what is expected: the VOB with its progress, then the title set's IFO and
  // BUP, then the manager's. The VOB's outcome stands on a line of its own; the others follow
  // their file name.
  const auto files = [](const char* outcome) {
    std::string lines = "VTS_01_1.VOB\n<progress>\r\n" + std::string(outcome) + "\n";
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP", "VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
      lines += std::string(name) + " " + outcome + "\n";
    }
    return lines;
  };
  const ConsoleOutcome first = RunQuadrelcmdText({root});
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(mask(first.text), kConsoleBanner + analysis + files("変換済(iniファイル作成)") +
                                  "iniファイルの保存先:" + folder + ".quadrel\n");

  // Converted back: the backup files of the first conversion stay as they are.
  const FolderBytes records = ReadFolder(folder + ".quadrel/VTS_01");
  // The disc is now 16:9 from the first run, so -o2 takes it back to 4:3.
  const ConsoleOutcome second = RunQuadrelcmdText({"-o2", root});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.text.find("変換元アスペクト:16:9(ストリーム) 16:9(IFO)\n"), std::string::npos);
  // Here the line feed comes straight after the outcome, so a line that also reports a created or
  // appended backup file would not match.
  EXPECT_NE(mask(second.text).find(files("変換済")), std::string::npos) << mask(second.text);
  EXPECT_EQ(ReadFolder(folder + ".quadrel/VTS_01"), records);
}

TEST_F(ConsoleDvdTest, ListsTheTitleVobsBesideTheDisc) {
  const std::string root = Disc("split");
  const std::string folder = root + "/VIDEO_TS";
  const FolderBytes original = ReadFolder(folder);
  const ConsoleOutcome run = RunQuadrelcmdText({"-l", root});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.text.find("リストの保存先:" + folder + ".quadrel\n"), std::string::npos);
  EXPECT_TRUE(CompareFolders(original, ReadFolder(folder)).empty());
  ExpectOldTimes(folder);
  const FolderBytes lists = ReadFolder(folder + ".quadrel/VTS_01");
  // One list per title VOB. The test stops on any other count, since the lookups below throw on a
  // missing name.
  ASSERT_EQ(lists.size(), 2u);
  // The second part's lines: its headers, matched with the first part's pattern.
  const std::string second(lists.at("VTS_01_2.VOB.txt").begin(),
                           lists.at("VTS_01_2.VOB.txt").end());
  EXPECT_EQ(second.substr(0, second.find("\r\n")), folder + "/VTS_01_2.VOB sequence header list");
  // One line feed for the heading plus one per sequence header, with the headers counted by the
  // test's own search: 3 headers would mean 4 line feeds.
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'),
            1 + static_cast<long>(FindSequenceHeaders(original.at("VTS_01_2.VOB")).size()));
}

TEST_F(ConsoleDvdTest, RefusesBeforeAnythingChanges) {
  struct Case {
    const char* what;
    const char* disc;
    std::vector<std::string> options;
    // Applied to the copy before the snapshot is taken, so the damage itself does not count as a
    // change.
    std::function<void(const std::string& folder)> damage;
    int exit_code;
    std::string line;  // a line of the output
  };
  const auto none = [](const std::string&) {};
  // Exit code 3 stands for a bad option value, 4 for a disc already at the target, 5 for disc
  // content that is refused. In the two_sets rows the damage is in the second set, so a program
  // that converted set by set without checking all of them first would be caught with the first
  // one changed.
  const Case cases[] = {
      {"-o1",
       "ntsc43",
       {"-o1"},
       none,
       3,
       "エラー:DVDフォルダのアスペクト番号は2(4:3)か3(16:9)です\n1が指定されました\n"},
      {"-o16", "ntsc43", {"-o16"}, none, 3, "16が指定されました\n"},
      {"a bare -o", "ntsc43", {"-o"}, none, 3, "-48が指定されました\n"},
      {"16:9 already", "pal169", {"-o3"}, none, 4, "変換先アスペクトが指定されていません\n"},
      {"a title set's IFO of another kind",
       "two_sets",
       {},
       [](const std::string& folder) {
         Bytes ifo = ReadFile(folder + "/VTS_02_0.IFO");
         // The identifier of a title set's IFO is the 12 bytes "DVDVIDEO-VTS". Changing the last
         // one gives "DVDVIDEO-VTG", which is neither a title set's nor a manager's.
         ifo[11] = 'G';
         WriteFile(folder + "/VTS_02_0.IFO", ifo);
       },
       5,
       "VTS_02_0.IFOはDVD-VideoのIFOではありません(識別子が違います)\n"},
      {"a title set the manager does not name",
       "ntsc43",
       {},
       [](const std::string& folder) {
         // The copied files are well formed in themselves, so what remains wrong is that the
         // manager knows one title set and the folder holds two.
         fs::copy_file(folder + "/VTS_01_0.IFO", folder + "/VTS_02_0.IFO");
         fs::copy_file(folder + "/VTS_01_1.VOB", folder + "/VTS_02_1.VOB");
       },
       5,
       "IFOのタイトルセットとフォルダのファイルが合いません(VTS_02_0.IFO)\n"},
      {"no title sets",
       "ntsc43",
       {},
       [](const std::string& folder) {
         for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"}) {
           fs::remove(folder + "/" + name);
         }
         // The manager is rewritten to name no title sets, so that it agrees with the emptied
         // folder. Otherwise the mismatch of the row above could be reported instead.
         WriteFile(folder + "/VIDEO_TS.IFO", ManagerIfo({}));
         WriteFile(folder + "/VIDEO_TS.BUP", ManagerIfo({}));
       },
       5,
       "タイトルセットがありません\n"},
      {"a title VOB that is no MPEG",
       "two_sets",
       {},
       [](const std::string& folder) { WriteFile(folder + "/VTS_02_1.VOB", Bytes(4096, 0x11)); },
       5,
       "VTS_02_1.VOB\nMPEGではありません\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = dir_.File(std::string("refused_") + c.disc);
    // Several rows use the same disc and so the same path. Clearing it removes the previous row's
    // damage, and any side folder too, since that lies under the root.
    fs::remove_all(root);
    ASSERT_TRUE(CopyDisc(c.disc, root, kOldTime));
    const std::string folder = root + "/VIDEO_TS";
    c.damage(folder);
    const FolderBytes before = ReadFolder(folder);
    std::vector<std::string> args = c.options;
    args.push_back(root);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.text.find(c.line), std::string::npos) << run.text;
    EXPECT_TRUE(CompareFolders(before, ReadFolder(folder)).empty());
    // A refusal must leave no side folder behind either, not even an empty one.
    EXPECT_FALSE(fs::exists(folder + ".quadrel"));
  }
}

// -o3 on a disc of 4:3 and 16:9: only the 4:3 title set changes.
TEST_F(ConsoleDvdTest, AGivenCodeLeavesTitleSetsThatHaveIt) {
  const std::string root = Disc("two_sets");
  const ConsoleOutcome run = RunQuadrelcmdText({"-o3", root});
  EXPECT_EQ(run.exit_code, 0) << run.text;
  EXPECT_EQ(Aspects(Lsdvd(root)), (std::vector<std::string>{kLsdvd16x9, kLsdvd16x9}));
  EXPECT_TRUE(fs::exists(root + "/VIDEO_TS.quadrel/VTS_01"));
  EXPECT_FALSE(fs::exists(root + "/VIDEO_TS.quadrel/VTS_02"));
  // The line feed in the search text limits it to the heading a converted VOB gets, so the skipped
  // set's VOB must not be announced.
  EXPECT_EQ(run.text.find("VTS_02_1.VOB\n"), std::string::npos);
}

// A title VOB converted alone leaves its title set's IFO behind: one line says so; converting
// the folder then sets the IFO to match, and the restore of both gives the original back.
TEST_F(ConsoleDvdTest, ALoneTitleVobPointsToItsDisc) {
  const std::string root = Disc("ntsc43");
  const std::string folder = root + "/VIDEO_TS";
  const FolderBytes original = ReadFolder(folder);
  const ConsoleOutcome alone = RunQuadrelcmdText({folder + "/VTS_01_1.VOB"});
  EXPECT_EQ(alone.exit_code, 0);
  EXPECT_NE(alone.text.find("変換済(iniファイル作成)\n※VTS_01_0.IFOのアスペクトは4:3のままです。"
                            "IFOも合わせるにはフォルダを変換してください:" +
                            folder + "\n"),
            std::string::npos)
      << alone.text;
  // The two readers now disagree on purpose: lsdvd takes the aspect from the IFO, still 4:3, while
  // FFprobe reads the converted VOB.
  EXPECT_EQ(Aspects(Lsdvd(root)), std::vector<std::string>{kLsdvd4x3});
  EXPECT_EQ(FfprobeDisplayAspect(folder + "/VTS_01_1.VOB"), "16:9");

  // The stream is already 16:9 and only the IFO differs. That must still count as work to do, with
  // exit code 0 rather than the 4 of a disc wholly at its target.
  const ConsoleOutcome disc = RunQuadrelcmdText({"-o3", root});
  EXPECT_EQ(disc.exit_code, 0);
  EXPECT_NE(disc.text.find("変換元アスペクト:16:9(ストリーム) 4:3(IFO)\n"), std::string::npos);
  EXPECT_EQ(Aspects(Lsdvd(root)), std::vector<std::string>{kLsdvd16x9});

  // The disc's restore, then the lone file's: the disc as it was (its folder holds the lone
  // conversion's backup file).
  EXPECT_EQ(RunQuadrelcmd({"--restore", root}).exit_code, 0);
  // The folder run found the VOB already at 16:9, so the way back to 4:3 is in the record of the
  // lone conversion, which has to be restored as well.
  EXPECT_EQ(RunQuadrelcmd({"--restore", folder + "/VTS_01_1.VOB"}).exit_code, 0);
  FolderBytes restored = ReadFolder(folder);
  // The lone conversion's backup file stays after the restore and was not in the original folder,
  // so it is taken out before comparing.
  restored.erase("VTS_01_1.ini");
  EXPECT_TRUE(CompareFolders(original, restored).empty());
}

// An English user's run: every line of the disc's own in English, the progress too.
TEST_F(ConsoleDvdTest, SpeaksTheUsersLanguage) {
  const std::string root = Disc("ntsc43");
  const std::string folder = root + "/VIDEO_TS";
  // The output is asked for in UTF-8, so it can be compared with the literals below without
  // decoding.
  const ProcessResult run = RunQuadrelcmd({"--output-charset=UTF-8", root}, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(run.exit_code, 0);
  // The elapsed and remaining part is optional, so a report that shows just the percentage matches
  // too. The outer repeat folds consecutive reports into one marker.
  static const std::regex progress(
      "(Processing \\([0-9]+%\\) (Elapsed/remaining [0-9]+:[0-9]{2}/about [0-9]+ (min|s))?\r)+");
  const std::string text = std::regex_replace(run.output, progress, "<progress>\r");
  // The elements are spelled as std::string because a braced list in a range-for must have a
  // single element type.
  for (const std::string& line :
       {"DVD folder: " + folder + "\n", std::string("VTS_01: 1 title VOB(s)\n"),
        std::string("Source aspect: 4:3 (stream) 4:3 (IFO)\nTarget aspect: 16:9\n"),
        std::string("VTS_01_1.VOB\n<progress>\r\nConverted (.ini file created)\n"),
        std::string("VIDEO_TS.BUP Converted (.ini file created)\n"),
        ".ini files saved in: " + folder + ".quadrel\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The disc has been converted by now, but an invalid code is still reported as an option error,
  // with exit code 3.
  const ProcessResult refused =
      RunQuadrelcmd({"--output-charset=UTF-8", "-o1", root}, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_NE(refused.output.find("Error: the aspect code for a DVD folder is 2 (4:3) or 3 (16:9)\n"
                                "1 was given\n"),
            std::string::npos);
}

// No conversion has run on this copy, so there is no side folder to restore from. The whole output
// is compared, which rules out any further line.
TEST_F(ConsoleDvdTest, RestoreWithoutBackupFiles) {
  const std::string root = Disc("ntsc43");
  const ConsoleOutcome run = RunQuadrelcmdText({"--restore", root});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.text, kConsoleBanner + "復元対象:" + root + "\n復元ファイルがありません\n");
}

}  // namespace
}  // namespace quadrel::test
