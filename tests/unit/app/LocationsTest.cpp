#include "app/Locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel::app {
namespace {

TEST(Locations, SystemFoldersAreTheInstallRootsAndWhatLiesBelowThem) {
  struct Case {
    const char* folder;
    bool system;
  };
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

TEST(Locations, SettingsFileBesideAPortableProgramElseInTheUsersFolder) {
  struct Case {
    const char* name;
    SettingsPlace place;
    const char* expected;
  };
  const Case cases[] = {
      {"given wins", {"/tmp/x.ini", "/opt/q", true, "/home/me/.config"}, "/tmp/x.ini"},
      {"given wins over a system folder", {"/tmp/x.ini", "/usr/bin", false, "/c"}, "/tmp/x.ini"},
      {"portable", {"", "/opt/q", true, "/home/me/.config"}, "/opt/q/quadrel.ini"},
      {"not writable",
       {"", "/opt/q", false, "/home/me/.config"},
       "/home/me/.config/quadrel/quadrel.ini"},
      {"system folder, writable by root",
       {"", "/usr/bin", true, "/root/.config"},
       "/root/.config/quadrel/quadrel.ini"},
      {"root folder", {"", "/", true, "/c"}, "/quadrel.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingsPath(c.place), c.expected);
  }
}

TEST(Locations, HelpDocumentBesideTheProgramThenInstalledThenBelowThePrefix) {
  test::TempDir dir;
  const std::filesystem::path root = dir.path();
  const std::string program = (root / "prefix" / "bin").string();
  const std::string data1 = (root / "data1").string();
  const std::string data2 = (root / "data2").string();
  const std::string chm = program + "/quadrel.chm";
  const std::string installed1 = data1 + "/quadrel/help/index.html";
  const std::string installed2 = data2 + "/quadrel/help/index.html";
  const std::string prefix =
      (root / "prefix" / "share" / "quadrel" / "help" / "index.html").string();
  const std::vector<std::string> data_dirs = {data1, data2};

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
  std::filesystem::remove(chm);
  put(chm);
  EXPECT_EQ(HelpDocumentPath(program, data_dirs), chm);
}

}  // namespace
}  // namespace quadrel::app
