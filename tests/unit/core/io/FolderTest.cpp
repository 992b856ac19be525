// Folders and names: the walk of a tree, wildcard patterns, the identity of a file, and names in
// any script and of any length (on Windows: the W functions and the long-path prefix).
#include "core/io/Folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

#ifdef _WIN32
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kSeparator = "/";
#endif

// Writes `text` into a new file through the file layer.
bool Make(const std::string& path, const std::string& text = "x") {
  auto file = File::Create(path);
  return file && file->Append(text.data(), static_cast<uint32_t>(text.size())) && file->Close();
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + kSeparator + name;
}

TEST(Folders, WalkTakesFilesInNameOrderKeepsFoldersWholeAndFollowsNoLink) {
  test::TempDir dir;
  const std::string root = Join(dir.path().string(), "root");
  const std::string outside = Join(dir.path().string(), "outside");
  for (const std::string& folder :
       {root, outside, Join(root, "a"), Join(root, "a/VIDEO_TS"), Join(root, "z")}) {
    ASSERT_TRUE(MakeFolder(folder)) << folder;
  }
  for (const std::string& file :
       {Join(root, "b.mpg"), Join(root, "a/x.mpg"), Join(root, "a/VIDEO_TS/VTS_01_1.VOB"),
        Join(root, "C.txt"), Join(outside, "far.mpg")}) {
    ASSERT_TRUE(Make(file)) << file;
  }
  uint64_t links = 0;
#ifndef _WIN32
  // Links out of the tree, to a file and to a folder, and one that points nowhere.
  std::filesystem::create_symlink(Join(outside, "far.mpg"), Join(root, "a/far.mpg"));
  std::filesystem::create_directory_symlink(outside, Join(root, "out"));
  std::filesystem::create_symlink(Join(dir.path().string(), "none"), Join(root, "dangling"));
  links = 3;
#endif
  const TreeWalk walk = WalkTree(root, [](const std::string& path) {
    return path.size() >= 8 && path.compare(path.size() - 8, 8, "VIDEO_TS") == 0;
  });
  std::vector<std::pair<TreeItem::Kind, std::string>> found;
  for (const TreeItem& item : walk.items) {
    found.emplace_back(item.kind, item.path.substr(root.size() + 1));
  }
  using Kind = TreeItem::Kind;
  // Byte order: "C.txt" before "a" (upper case first), "VIDEO_TS" before "x.mpg".
  const std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::kFile, "C.txt"},
      {Kind::kKeptFolder, Join("a", "VIDEO_TS")},
      {Kind::kFile, Join("a", "x.mpg")},
      {Kind::kFile, "b.mpg"},
  };
  EXPECT_EQ(found, expected);
  EXPECT_EQ(walk.skipped, links);

  const TreeWalk none = WalkTree(Join(root, "no-such-folder"), nullptr);
  ASSERT_EQ(none.items.size(), 1u);
  EXPECT_EQ(none.items[0].kind, Kind::kUnreadableFolder);
}

TEST(Folders, WildcardMatchesInNameOrder) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  for (const char* name : {"take2.mpg", "take1.mpg", "take10.m2ts", "other.txt"}) {
    ASSERT_TRUE(Make(Join(folder, name)));
  }
  EXPECT_TRUE(HasWildcard("take*.mpg"));
  EXPECT_TRUE(HasWildcard("take?.mpg"));
  EXPECT_FALSE(HasWildcard("take1.mpg"));
  EXPECT_EQ(MatchWildcard(Join(folder, "take*")),
            (std::vector<std::string>{Join(folder, "take1.mpg"), Join(folder, "take10.m2ts"),
                                      Join(folder, "take2.mpg")}));
  EXPECT_EQ(MatchWildcard(Join(folder, "take?.mpg")),
            (std::vector<std::string>{Join(folder, "take1.mpg"), Join(folder, "take2.mpg")}));
  EXPECT_TRUE(MatchWildcard(Join(folder, "nothing*")).empty());
}

// Every operation of the file layer on names outside any one code page (Japanese; Korean, Latin
// and an emoji, which code page 932 cannot hold) and on a path far longer than the 260
// characters of Windows' classic limit.
TEST(FileNames, AnyScriptAndAnyLength) {
  test::TempDir dir;
  std::string deep = dir.path().string();
  for (int level = 0; level < 5; ++level) {
    deep = Join(deep, std::string(60, static_cast<char>('a' + level)));
    ASSERT_TRUE(MakeFolder(deep)) << deep.size();
  }
  ASSERT_GT(deep.size(), 300u);
  const std::string names[] = {"日本語のクリップ.mpg", "한국어 Ærø 😀.mpg", "plain.mpg"};
  for (const std::string& folder : {dir.path().string(), deep}) {
    for (const std::string& name : names) {
      const std::string path = Join(folder, name);
      SCOPED_TRACE(path);
      ASSERT_TRUE(Make(path, "12345"));
      EXPECT_TRUE(File::NameExists(path));
      EXPECT_TRUE(File::EntryExists(path));
      auto file = File::Open(path, AccessMode::kReadWrite);
      ASSERT_TRUE(file);
      EXPECT_EQ(file->size(), 5u);
      const std::optional<FileTime> time = file->LastWriteTime();
      ASSERT_TRUE(time);
      EXPECT_TRUE(file->SetLastWriteTime(*time));
      EXPECT_TRUE(file->Close());

      // Another spelling of the same path names the same file.
      const std::optional<FileIdentity> identity = File::IdentityOf(path);
      ASSERT_TRUE(identity);
      EXPECT_EQ(File::IdentityOf(Join(Join(folder, "."), name)), identity);
      EXPECT_NE(File::IdentityOf(folder), identity);

      const std::string renamed = path + ".tmp";
      ASSERT_TRUE(File::Rename(path, renamed));
      EXPECT_FALSE(File::NameExists(path));
      const auto entries = ListFolder(folder);
      ASSERT_TRUE(entries);
      EXPECT_TRUE(std::any_of(entries->begin(), entries->end(), [&](const FolderEntry& entry) {
        return entry.name == name + ".tmp" && entry.is_file && !entry.is_folder;
      }));
      EXPECT_TRUE(File::Remove(renamed));
      EXPECT_FALSE(File::NameExists(renamed));
    }
  }
  EXPECT_EQ(MatchWildcard(Join(deep, "*.none")), std::vector<std::string>{});
  EXPECT_TRUE(IsFolder(deep));
}

}  // namespace
}  // namespace quadrel
