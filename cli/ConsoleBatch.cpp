#include "cli/ConsoleBatch.h"

#include <algorithm>
#include <set>

#include "cli/ConsoleDvd.h"
#include "cli/ConsoleRestore.h"
#include "cli/JsonOutput.h"
#include "core/Analysis.h"
#include "core/dvd/DiscNames.h"
#include "core/io/File.h"
#include "core/io/Folder.h"
#include "core/undo/Restore.h"

namespace quadrel::cli {
namespace {

struct BatchItem {
  enum class Kind { kFile, kDisc, kMissing, kUnreadableFolder };
  Kind kind = Kind::kFile;
  std::string path;
  std::string disc_folder;  // kDisc: the folder holding the disc's files
  bool walked = false;      // found by the walk of a folder, not named
};

struct Collected {
  std::vector<BatchItem> items;
  uint64_t skipped = 0;  // links and special files met by the walks
  bool walked = false;   // a folder stood for its files
};

bool IsDiscFolder(const std::string& path) {
  const std::optional<std::string> disc = DiscFolderOf(path);
  return disc && *disc == path;
}

Collected Collect(const std::vector<std::string>& names, bool recursive) {
  using Kind = BatchItem::Kind;
  Collected collected;
  for (const std::string& name : names) {
    if (!File::EntryExists(name)) {
      collected.items.push_back({Kind::kMissing, name, "", false});
    } else if (const std::optional<std::string> disc = DiscFolderOf(name)) {
      collected.items.push_back({Kind::kDisc, name, *disc, false});
    } else if (recursive && IsFolder(name)) {
      collected.walked = true;
      const TreeWalk walk = WalkTree(name, IsDiscFolder);
      collected.skipped += walk.skipped;
      for (const TreeItem& found : walk.items) {
        switch (found.kind) {
          case TreeItem::Kind::kFile:
            collected.items.push_back({Kind::kFile, found.path, "", true});
            break;
          case TreeItem::Kind::kKeptFolder:
            collected.items.push_back({Kind::kDisc, found.path, found.path, true});
            break;
          case TreeItem::Kind::kUnreadableFolder:
            collected.items.push_back({Kind::kUnreadableFolder, found.path, "", true});
            break;
        }
      }
    } else {
      collected.items.push_back({Kind::kFile, name, "", false});
    }
  }
  return collected;
}

// Whether the file holds video this program knows, by its content. A file that cannot be opened
// or read to the point of telling counts as known, so that its failure is reported.
bool RecognisedByContent(const std::string& path) {
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    return true;
  }
  FileAnalysis analysis;
  switch (AnalyzeFile(*file, analysis)) {
    case AnalysisStatus::kOk:
    case AnalysisStatus::kNoMpegVideo:  // a transport stream with video of another kind
    case AnalysisStatus::kScrambled:
    case AnalysisStatus::kDamaged:       // a movie whose boxes do not hold together
    case AnalysisStatus::kNoAspectInfo:  // H.264 that cannot be changed
    case AnalysisStatus::kHeadBuffer:
    case AnalysisStatus::kTailBuffer:
    case AnalysisStatus::kTailShort:
      return true;
    case AnalysisStatus::kNotMpeg:
    case AnalysisStatus::kNoSequenceHeader:
    case AnalysisStatus::kNoParameterSet:
      return false;
    case AnalysisStatus::kTrailingZeros:
      return file->size() > 0;  // empty, or a read that failed
    case AnalysisStatus::kHeadEmpty:
      return analysis.trailing_zeros < analysis.file_size;  // all zeros, or a read that failed
  }
  return true;
}

// Whether a walked item is taken: a file by its content (with --restore: and its backup file), a
// disc always (with --restore: when it has side files).
bool Taken(const BatchItem& item, bool restore) {
  if (!item.walked) {
    return true;
  }
  switch (item.kind) {
    case BatchItem::Kind::kFile: {
      if (!restore) {
        return RecognisedByContent(item.path);
      }
      const std::optional<std::string> backup = BackupFilePathFor(item.path);
      return backup && *backup != item.path && File::NameExists(*backup) &&
             RecognisedByContent(item.path);
    }
    case BatchItem::Kind::kDisc:
      return !restore || IsFolder(dvd::SideFolderFor(item.disc_folder));
    case BatchItem::Kind::kMissing:
    case BatchItem::Kind::kUnreadableFolder:
      break;
  }
  return true;
}

// An item whose block names no file of its own (a file, a name that is missing, a folder).
int RunOther(const BatchItem& item, bool named, const RunSettings& settings, Console& text,
             const RunOptions& options, ItemRecord& record) {
  if (named) {
    text.Print(Format(Translate(text::kFileName), item.path.c_str()));
  }
  switch (item.kind) {
    case BatchItem::Kind::kMissing:
    case BatchItem::Kind::kUnreadableFolder: {
      const bool missing = item.kind == BatchItem::Kind::kMissing;
      const std::string words =
          Translate(missing ? text::kRestoreNoSuchFile : text::kDiscNotListed);
      text.Print(words);
      record.path = item.path;
      record.status = missing ? ItemStatus::kMissing : ItemStatus::kFailed;
      record.message = Trimmed(words);
      record.exit_code = missing ? kExitNoFile : kExitFailed;
      return record.exit_code;
    }
    case BatchItem::Kind::kFile:
    case BatchItem::Kind::kDisc:
      break;
  }
  return RunFile(item.path, settings, text, options, record);
}

int RunItem(const BatchItem& item, bool named, const RunSettings& settings,
            const BatchOptions& batch, Console& text, const RunOptions& options,
            ItemRecord& record) {
  if (batch.restore && item.kind != BatchItem::Kind::kUnreadableFolder) {
    return RunRestore(item.path, text, record);
  }
  if (item.kind == BatchItem::Kind::kDisc) {
    return RunDisc(item.path, item.disc_folder, settings, text, options, record);
  }
  return RunOther(item, named, settings, text, options, record);
}

}  // namespace

int RunBatch(const std::vector<std::string>& names, const RunSettings& settings,
             const BatchOptions& batch, Console& text, Console& out, const RunOptions& options) {
  const Collected collected = Collect(names, batch.recursive);
  const size_t total = collected.items.size();
  const bool several = total != 1 || collected.walked || batch.expanded;
  std::set<FileIdentity> seen;
  uint64_t handled = 0;
  uint64_t skipped = collected.skipped;
  int worst = kExitSuccess;
  for (size_t i = 0; i < total; ++i) {
    const BatchItem& item = collected.items[i];
    const std::optional<FileIdentity> identity =
        File::IdentityOf(item.kind == BatchItem::Kind::kDisc ? item.disc_folder : item.path);
    if ((identity && !seen.insert(*identity).second) || !Taken(item, batch.restore)) {
      ++skipped;
      continue;
    }
    if (several && text.terminal()) {
      text.Print(Format(text::kItemCounter, static_cast<unsigned long long>(i + 1),
                        static_cast<unsigned long long>(total)));
    }
    ItemRecord record;
    worst = std::max(worst, RunItem(item, several, settings, batch, text, options, record));
    ++handled;
    text.Flush();
    if (batch.json) {
      out.PrintUtf8(ItemJson(record) + "\n");
      out.Flush();
    }
  }
  if (several) {
    text.Print(Format(Translate(text::kBatchSummary), static_cast<unsigned long long>(handled),
                      static_cast<unsigned long long>(skipped)));
    if (batch.json) {
      out.PrintUtf8(SummaryJson(handled, skipped, worst) + "\n");
    }
  }
  return worst;
}

}  // namespace quadrel::cli
