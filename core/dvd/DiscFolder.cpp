/*
 * Finds a DVD-Video folder on the disk and reads it into a Disc, or says why it cannot. ReadDisc
 * lists the folder, lets MatchDiscNames sort the names, parses the manager's files, compares their
 * title set count with the folder's, and only then notes where each title set's attribute byte
 * lies. The first problem ends the reading and comes back as a DiscProblem. FindVobHome goes the
 * other way, from one VOB to its disc, by running ReadDisc on the VOB's folder. Files are opened
 * for reading only, and nothing is remembered between calls.
 */
#include "core/dvd/DiscFolder.h"

#include <algorithm>

#include "core/io/File.h"
#include "core/io/Folder.h"

namespace quadrel::dvd {
namespace {

#ifdef _WIN32
// A set of characters, not a sequence: either one counts as a separator.
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

// `path` without separators at its end (a root stays as it is).
std::string WithoutTrailingSeparators(std::string path) {
  // The size test keeps a lone "/" and also keeps back() off an empty string. "VIDEO_TS//" loses
  // both separators.
  while (path.size() > 1 && std::string(kSeparators).find(path.back()) != std::string::npos) {
    path.pop_back();
  }
  return path;
}

struct PathParts {
  std::string folder;  // empty when the path has no separator
  std::string name;
};

PathParts SplitLast(const std::string& path) {
  const size_t separator = path.find_last_of(kSeparators);
  // A bare name such as "VTS_01_1.VOB" is all name, with an empty folder.
  if (separator == std::string::npos) {
    return {{}, path};
  }
  return {path.substr(0, separator), path.substr(separator + 1)};
}

// The first `limit` bytes of a file (all of a smaller one); nothing when it cannot be read.
std::optional<std::vector<uint8_t>> ReadHead(const std::string& path, uint64_t limit) {
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    return std::nullopt;
  }
  // The smaller of size and limit is taken in 64 bits before the cast, so a huge file cannot be
  // cut to a wrong size. An empty file gives an empty vector, not a failure; the parsers judge it.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(file->size(), limit)));
  for (size_t done = 0; done < bytes.size();) {
    // A read may bring less than was asked for, so each round goes on from `done`. One round asks
    // for at most 1 MiB, which fits the 32-bit count.
    const auto want = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1 << 20));
    const uint32_t got = file->ReadAt(done, bytes.data() + done, want);
    // No progress before the expected end: going on would loop forever, and a partly filled buffer
    // must not reach a parser.
    if (got == 0) {
      return std::nullopt;
    }
    done += got;
  }
  return bytes;
}

// The file names (no folders) in `folder`.
std::optional<std::vector<std::string>> FileNames(const std::string& folder) {
  const auto entries = ListFolder(folder);
  if (!entries) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const FolderEntry& entry : *entries) {
    if (!entry.is_folder) {
      names.push_back(entry.name);
    }
  }
  // Listings come in no particular order; the same disc reads the same way every time.
  std::sort(names.begin(), names.end());
  return names;
}

// `name_error` and `ifo_error` keep their defaults here; they mean something only with kNames and
// kNotDvdVideo, where the caller sets them.
DiscProblem Problem(DiscError error, std::string file = {}) {
  DiscProblem problem;
  problem.error = error;
  problem.file = std::move(file);
  return problem;
}

DiscProblem NotDvdVideo(const std::string& file, IfoError ifo_error) {
  DiscProblem problem = Problem(DiscError::kNotDvdVideo, file);
  problem.ifo_error = ifo_error;
  return problem;
}

// Reads and checks the manager's file `name` in `folder`.
Expected<ManagerIfo, DiscProblem> ReadManager(const std::string& folder, const std::string& name) {
  const auto bytes = ReadHead(JoinPath(folder, name), kLargestIfoBytes);
  if (!bytes) {
    return MakeUnexpected(Problem(DiscError::kUnreadable, name));
  }
  auto manager = ParseManagerIfo(*bytes);
  if (!manager) {
    return MakeUnexpected(NotDvdVideo(name, manager.error()));
  }
  // Each title set's byte 0 is read again from the files where it is written; here only the
  // positions count.
  return std::move(manager).value();
}

// Reads and checks a title set's own file `name` in `folder`: the site of its title attributes.
Expected<AttributeSite, DiscProblem> ReadTitleSetFile(const std::string& folder,
                                                      const std::string& name) {
  const std::string path = JoinPath(folder, name);
  const auto bytes = ReadHead(path, kIfoSectorBytes);
  if (!bytes) {
    return MakeUnexpected(Problem(DiscError::kUnreadable, name));
  }
  if (const auto error = CheckTitleSetIfo(*bytes)) {
    return MakeUnexpected(NotDvdVideo(name, *error));
  }
  // This index has no range check of its own, so CheckTitleSetIfo must have accepted the bytes
  // first.
  return AttributeSite{path, kTitleSetTitleAttributesOffset,
                       (*bytes)[kTitleSetTitleAttributesOffset]};
}

// The site of title set `number`'s copy in the manager's file `name`.
Expected<AttributeSite, DiscProblem> ManagerSite(const std::string& folder, const std::string& name,
                                                 const ManagerIfo& manager, int number) {
  const std::string path = JoinPath(folder, name);
  // Title sets count from 1, the positions from 0: title set 3 is at index 2. ReadDisc calls this
  // only after matching the numbers with the manager's count.
  const uint64_t position = manager.title_attribute_positions[static_cast<size_t>(number - 1)];
  uint8_t byte0 = 0;
  auto file = File::Open(path, AccessMode::kRead);
  if (!file || file->ReadAt(position, &byte0, 1) != 1) {
    return MakeUnexpected(Problem(DiscError::kUnreadable, name));
  }
  return AttributeSite{path, position, byte0};
}

}  // namespace

std::optional<std::string> FindDiscFolder(const std::string& path) {
  if (!IsFolder(path)) {
    return std::nullopt;
  }
  const std::string folder = WithoutTrailingSeparators(path);
  // The folder's own name decides before its contents, so a folder named VIDEO_TS is returned even
  // without a VIDEO_TS.IFO; ReadDisc reports that.
  if (IsDiscFolderName(SplitLast(folder).name)) {
    return folder;
  }
  const auto entries = ListFolder(folder);
  if (!entries) {
    return std::nullopt;
  }
  std::vector<std::string> disc_folders;
  for (const FolderEntry& entry : *entries) {
    // The manager's file wins over any VIDEO_TS subfolder, whichever the listing names first; that
    // is why subfolders are only gathered until the loop ends.
    if (!entry.is_folder && UpperCase(entry.name) == "VIDEO_TS.IFO") {
      return folder;
    }
    if (entry.is_folder && IsDiscFolderName(entry.name)) {
      disc_folders.push_back(entry.name);
    }
  }
  // VIDEO_TS and video_ts side by side: which one is the disc is not ours to guess.
  if (disc_folders.size() != 1) {
    return std::nullopt;
  }
  return JoinPath(folder, disc_folders.front());
}

Expected<Disc, DiscProblem> ReadDisc(const std::string& disc_folder) {
  Disc disc;
  disc.folder = WithoutTrailingSeparators(disc_folder);
  disc.side_folder = SideFolderFor(disc.folder);
  const auto names = FileNames(disc.folder);
  if (!names) {
    return MakeUnexpected(Problem(DiscError::kNotListed));
  }
  const auto files = MatchDiscNames(*names);
  if (!files) {
    DiscProblem problem = Problem(DiscError::kNames, files.error().name);
    problem.name_error = files.error().error;
    return MakeUnexpected(problem);
  }
  const auto manager = ReadManager(disc.folder, files->manager_ifo);
  if (!manager) {
    return MakeUnexpected(manager.error());
  }
  std::optional<ManagerIfo> manager_bup;
  // The copy may be absent, but one that is present must parse as well as the original.
  if (!files->manager_bup.empty()) {
    auto bup = ReadManager(disc.folder, files->manager_bup);
    if (!bup) {
      return MakeUnexpected(bup.error());
    }
    // Equal counts let ManagerSite use the same title set numbers for both manager files.
    if (bup->title_set_count != manager->title_set_count) {
      return MakeUnexpected(Problem(DiscError::kTitleSetsDiffer, files->manager_bup));
    }
    manager_bup = std::move(bup).value();
  }

  // The folder's title sets must be 1, 2, ... up to the manager's count.
  const int count = manager->title_set_count;
  // Running to the larger of the two counts finds a surplus on either side. With a manager count
  // of 2 and folder sets 1 and 3, number 2 finds set 3 at index 1 and VTS_02_0.IFO is reported.
  // With a count of 1 and sets 1 and 2, number 2 exceeds the count and gives the same name.
  for (int number = 1; number <= std::max<int>(count, static_cast<int>(files->title_sets.size()));
       ++number) {
    const bool in_folder = static_cast<size_t>(number) <= files->title_sets.size() &&
                           files->title_sets[static_cast<size_t>(number - 1)].number == number;
    if (!in_folder || number > count) {
      return MakeUnexpected(Problem(DiscError::kTitleSetsDiffer, TitleSetName(number) + "_0.IFO"));
    }
  }
  // Title sets in the folder would have failed the loop above, so here the folder has none either.
  if (count == 0) {
    return MakeUnexpected(Problem(DiscError::kNoTitleSets, files->manager_ifo));
  }

  for (const TitleSetNames& names_of_set : files->title_sets) {
    TitleSet set;
    set.number = names_of_set.number;
    set.name = TitleSetName(set.number);
    for (const std::string& vob : names_of_set.title_vobs) {
      set.title_vobs.push_back(JoinPath(disc.folder, vob));
    }
    // A null manager marks the title set's own files; the others carry the parsed manager that
    // gives the position. The order of this list becomes the order of `attributes`: the set's .IFO
    // must come first, because ifo_attributes() reads entry 0.
    std::vector<std::pair<std::string, const ManagerIfo*>> files_of_set = {
        {names_of_set.ifo, nullptr}};
    if (!names_of_set.bup.empty()) {
      files_of_set.emplace_back(names_of_set.bup, nullptr);
    }
    files_of_set.emplace_back(files->manager_ifo, &manager.value());
    if (manager_bup) {
      files_of_set.emplace_back(files->manager_bup, &*manager_bup);
    }
    for (const auto& [name, of_manager] : files_of_set) {
      auto site = of_manager == nullptr ? ReadTitleSetFile(disc.folder, name)
                                        : ManagerSite(disc.folder, name, *of_manager, set.number);
      // One unreadable site refuses the whole disc, so no title set is returned with part of its
      // attributes.
      if (!site) {
        return MakeUnexpected(site.error());
      }
      set.attributes.push_back(std::move(site).value());
    }
    disc.title_sets.push_back(std::move(set));
  }
  return disc;
}

std::optional<VobHome> FindVobHome(const std::string& vob_path) {
  const PathParts parts = SplitLast(vob_path);
  // Adding ".ini" makes the name look like a backup file's, so ParseRecordName can classify it.
  // VTS_01_2.VOB passes; VTS_01_0.VOB, a menu, does not.
  const auto record = ParseRecordName(parts.name + ".ini");
  if (!record || record->kind != RecordedFile::kTitleVob) {
    return std::nullopt;
  }
  const std::string folder = parts.folder.empty() ? "." : parts.folder;
  const auto disc = ReadDisc(folder);
  if (!disc) {
    return std::nullopt;
  }
  // The given spelling may differ from the folder's in letter case. MatchDiscNames refuses two
  // spellings of one name, so at most one VOB matches.
  const std::string upper = UpperCase(parts.name);
  for (const TitleSet& set : disc->title_sets) {
    for (const std::string& vob : set.title_vobs) {
      if (UpperCase(SplitLast(vob).name) == upper) {
        return VobHome{disc->folder, set};
      }
    }
  }
  // Reached when the folder is a whole disc but lists no VOB of this name.
  return std::nullopt;
}

}  // namespace quadrel::dvd
