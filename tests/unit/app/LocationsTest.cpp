/*
 * Checks the decisions taken about paths: which folders belong to the system, whether one folder
 * lies below another, where the settings file goes and which help document is chosen. The first
 * three tests hand in paths as text and compare the answer. The last builds a real tree in a
 * temporary folder, because its answer changes with the files that exist. Expected paths are
 * mostly joined by Below, so that one table serves both kinds of slash.
 */
#include "app/Locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::app {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// `rest` ("a/b") below `folder`, as the system writes a path.
std::string Below(const std::string& folder, std::string rest) {
  // Only `rest` is rewritten and `folder` stays as given. On Windows, "/opt/q" with "quadrel.ini"
  // gives "/opt/q\quadrel.ini", with both kinds of slash in it.
  for (char& c : rest) {
    c = c == '/' ? kSeparator : c;
  }
  // A separator goes in even when `folder` already ends in one. That is why the root folder case
  // of the settings test writes "/quadrel.ini" out instead of calling this.
  return folder + kSeparator + rest;
}

TEST(Locations, SystemFoldersAreTheInstallRootsAndWhatLiesBelowThem) {
  struct Case {
    const char* folder;
    bool system;
  };
  // A match has to end at a whole folder name: "/usr/bin" lies below "/usr", but "/usrlocal/bin"
  // only starts with the same letters. The bare root, the empty path and the relative "usr/bin"
  // are not system folders.
  const Case cases[] = {
      {"/usr", true},
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/bin", true},
      {"/sbin", true},
      {"/snap/quadrel/12/bin", true},
      {"/usrlocal/bin", false},
      {"/binaries", false},
      {"/snapshots", false},
      {"/opt/quadrel", false},
      {"/home/me/quadrel", false},
      {"/", false},
      {"", false},
      {"usr/bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(IsSystemFolder(c.folder), c.system);
  }
}

TEST(Locations, FoldersBelowOthers) {
  struct Case {
    const char* folder;
    const char* root;
    bool posix;    // the answer on POSIX systems
    bool windows;  // on Windows, where neither the letter case nor the kind of slash counts
  };
  // On POSIX a backslash is an ordinary character, so "C:\Program Files\Quadrel" is one single
  // name there and lies below nothing. A folder counts as in itself, with or without a slash at
  // the root's end, as the second row shows for Windows. An empty root holds no folder, whereas
  // "/" holds "/anything".
  const Case cases[] = {
      {"C:\\Program Files\\Quadrel", "C:\\Program Files", false, true},
      {"C:\\Program Files", "C:\\Program Files\\", false, true},
      {"c:\\program files\\quadrel", "C:\\Program Files", false, true},
      {"C:/Program Files/Quadrel", "C:\\Program Files", false, true},
      {"C:\\Program Files (x86)\\Quadrel", "C:\\Program Files", false, false},
      {"C:\\Quadrel", "C:\\Program Files", false, false},
      {"/opt/quadrel", "/opt", true, true},
      {"/optional", "/opt", false, false},
      {"/anything", "/", true, true},
      {"/opt", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " in " + c.root);
#ifdef _WIN32
    EXPECT_EQ(IsInFolder(c.folder, c.root), c.windows);
#else
    EXPECT_EQ(IsInFolder(c.folder, c.root), c.posix);
#endif
  }
}

TEST(Locations, SettingsFileBesideAPortableProgramElseInTheUsersFolder) {
  struct Case {
    const char* name;
    SettingsPlace place;
    std::string expected;
  };
  // The place lists a path given outright, the program's folder, whether that can be written, the
  // user's settings folder and, in the last row, the mark of an installed program. The first that
  // applies wins, in the order given path, program's folder, user's folder. Only the user's folder
  // gets a "quadrel" folder in between.
  const Case cases[] = {
      {"given wins", {"/tmp/x.ini", "/opt/q", true, "/home/me/.config"}, "/tmp/x.ini"},
      {"given wins over a system folder", {"/tmp/x.ini", "/usr/bin", false, "/c"}, "/tmp/x.ini"},
      {"portable", {"", "/opt/q", true, "/home/me/.config"}, Below("/opt/q", "quadrel.ini")},
      {"not writable",
       {"", "/opt/q", false, "/home/me/.config"},
       Below("/home/me/.config", "quadrel/quadrel.ini")},
      {"system folder, writable by root",
       {"", "/usr/bin", true, "/root/.config"},
       Below("/root/.config", "quadrel/quadrel.ini")},
      {"root folder", {"", "/", true, "/c"}, "/quadrel.ini"},
      // On Windows: under Program Files, where an administrator (or Wine) could write too.
      {"installed",
       {"", "C:\\Program Files\\Quadrel", true, "C:\\Users\\me\\AppData\\Roaming", true},
       Below("C:\\Users\\me\\AppData\\Roaming", "quadrel/quadrel.ini")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingsPath(c.place), c.expected);
  }
}

// The candidates are created from the last choice to the first, so each new file must take over
// from those already there. Created the other way round, the first would hide the rest and the
// order would go untested.
TEST(Locations, HelpDocumentBesideTheProgramThenInstalledThenBelowThePrefix) {
  test::TempDir dir;
  const std::filesystem::path root = dir.path();
  const std::string program = (root / "prefix" / "bin").string();
  const std::string data1 = (root / "data1").string();
  const std::string data2 = (root / "data2").string();
  const std::string chm = Below(program, "quadrel.chm");
  const std::string installed1 = Below(data1, "quadrel/help/index.html");
  const std::string installed2 = Below(data2, "quadrel/help/index.html");
  const std::string prefix =
      (root / "prefix" / "share" / "quadrel" / "help" / "index.html").string();
  const std::vector<std::string> data_dirs = {data1, data2};

  // The parent folders are made first, since the temporary folder starts without the ones the
  // candidates lie in.
  const auto put = [](const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteText(path, "help");
  };
  std::filesystem::create_directories(program);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), "");

  put(prefix);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), prefix);  // "bin/../share" made plain
  put(installed2);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), installed2);
  put(installed1);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), installed1);  // the first data folder first
  // A folder of the help file's name is no help file.
  std::filesystem::create_directories(chm);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), installed1);
  // The folder has to go before a file can take its name. It is empty, which is the only kind of
  // folder this remove deletes.
  std::filesystem::remove(chm);
  put(chm);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), chm);
}

}  // namespace
}  // namespace quadrel::app
