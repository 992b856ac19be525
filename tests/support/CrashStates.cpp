#include "tests/support/CrashStates.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace quadrel::test {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// The log replayed onto a model of the disk: what the process sees, what is surely on the disk,
// and what was made but not synced yet.
class Disk {
public:
  Disk(const std::map<std::string, Bytes>& before, const std::vector<DiskOp>& log) : log_(log) {
    for (const auto& [path, content] : before) {
      names_[path] = durable_names_[path] = NewFile(content);
    }
    file_of_.assign(log.size(), kNone);
    is_name_.assign(log.size(), false);
  }

  // Makes operation `i` of the log.
  void Make(size_t i) {
    const DiskOp& op = log_[i];
    switch (op.kind) {
      case DiskOp::Kind::kOpen:
        handles_[op.handle] = Named(op.path);
        break;
      case DiskOp::Kind::kCreate: {
        const auto named = names_.find(op.path);
        if (named != names_.end()) {
          // An existing file is emptied: a data operation on it.
          handles_[op.handle] = named->second;
          AddData(i, named->second);
        } else {
          const size_t file = NewFile({});
          handles_[op.handle] = file;
          file_of_[i] = file;
          names_[op.path] = file;
          AddName(i, op.path);
        }
        break;
      }
      case DiskOp::Kind::kWrite:
      case DiskOp::Kind::kTruncate:
        AddData(i, handles_.at(op.handle));
        break;
      case DiskOp::Kind::kSync: {
        File& file = files_[handles_.at(op.handle)];
        for (const size_t k : file.pending) {
          ApplyData(k, file.durable, kNoCut);
        }
        file.pending.clear();
        ++epoch_;
        break;
      }
      case DiskOp::Kind::kClose:
        handles_.erase(op.handle);
        break;
      case DiskOp::Kind::kRemove:
        names_.erase(op.path);
        AddName(i, op.path);
        break;
      case DiskOp::Kind::kRename:
        names_[op.to] = Named(op.path);
        names_.erase(op.path);
        AddName(i, op.to);
        break;
      case DiskOp::Kind::kSyncFolder: {
        std::vector<size_t>& pending = pending_names_[op.path];
        for (const size_t k : pending) {
          ApplyName(k, durable_names_);
        }
        pending.clear();
        ++epoch_;
        break;
      }
    }
  }

  // The operations made and not yet on the disk, in log order.
  std::vector<size_t> Unsynced() const {
    std::vector<size_t> unsynced;
    for (const File& file : files_) {
      unsynced.insert(unsynced.end(), file.pending.begin(), file.pending.end());
    }
    for (const auto& [folder, pending] : pending_names_) {
      unsynced.insert(unsynced.end(), pending.begin(), pending.end());
    }
    std::sort(unsynced.begin(), unsynced.end());
    return unsynced;
  }

  // Adds to `chosen` (log indices) the names made before a chosen one in its folder: names
  // reach the disk in the order they were made.
  void KeepNameOrder(std::set<size_t>& chosen) const {
    for (const auto& [folder, pending] : pending_names_) {
      size_t last = 0;
      bool any = false;
      for (const size_t k : pending) {
        if (chosen.count(k) != 0) {
          last = k;
          any = true;
        }
      }
      for (const size_t k : pending) {
        if (any && k <= last) {
          chosen.insert(k);
        }
      }
    }
  }

  // The disk after the crash: the synced state with `chosen` on top, the write `torn` (a log
  // index, or kNone) cut after `cut` bytes.
  std::map<std::string, Bytes> StateWith(const std::set<size_t>& chosen, size_t torn,
                                         size_t cut) const {
    std::map<std::string, size_t> names = durable_names_;
    for (const size_t k : chosen) {
      if (IsName(k)) {
        ApplyName(k, names);
      }
    }
    std::map<std::string, Bytes> state;
    for (const auto& [path, file] : names) {
      Bytes content = files_[file].durable;
      for (const size_t k : files_[file].pending) {
        if (chosen.count(k) != 0) {
          ApplyData(k, content, k == torn ? cut : kNoCut);
        }
      }
      state[path] = std::move(content);
    }
    return state;
  }

  // Whether operation `i` made a name (a create of a new file, a rename, a removal).
  bool IsName(size_t i) const { return is_name_[i]; }

  uint64_t epoch() const { return epoch_; }

  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr size_t kNoCut = static_cast<size_t>(-1);

private:
  struct File {
    Bytes durable;
    std::vector<size_t> pending;  // data operations not synced, in log order
  };

  size_t NewFile(Bytes content) {
    files_.push_back({std::move(content), {}});
    return files_.size() - 1;
  }

  size_t Named(const std::string& path) const {
    const auto named = names_.find(path);
    return named != names_.end() ? named->second : kNone;
  }

  void AddName(size_t i, const std::string& path) {
    is_name_[i] = true;
    pending_names_[FolderOf(path)].push_back(i);
  }

  void AddData(size_t i, size_t file) {
    if (file != kNone) {
      file_of_[i] = file;
      files_[file].pending.push_back(i);
    }
  }

  void ApplyData(size_t i, Bytes& content, size_t cut) const {
    const DiskOp& op = log_[i];
    switch (op.kind) {
      case DiskOp::Kind::kWrite: {
        const size_t count = std::min(cut, op.bytes.size());
        const size_t end = static_cast<size_t>(op.position) + count;
        if (content.size() < end) {
          content.resize(end, 0);
        }
        std::copy_n(op.bytes.begin(), count, content.begin() + static_cast<ptrdiff_t>(op.position));
        break;
      }
      case DiskOp::Kind::kTruncate:
        content.resize(static_cast<size_t>(op.position));
        break;
      case DiskOp::Kind::kCreate:
        content.clear();
        break;
      default:
        break;
    }
  }

  void ApplyName(size_t i, std::map<std::string, size_t>& names) const {
    const DiskOp& op = log_[i];
    if (op.kind == DiskOp::Kind::kCreate) {
      names[op.path] = file_of_[i];
    } else if (op.kind == DiskOp::Kind::kRemove) {
      names.erase(op.path);
    } else if (op.kind == DiskOp::Kind::kRename) {
      const auto from = names.find(op.path);
      if (from != names.end()) {
        names[op.to] = from->second;
        names.erase(from);
      }
    }
  }

  const std::vector<DiskOp>& log_;
  std::vector<File> files_;
  std::map<std::string, size_t> names_;                       // as the process sees them
  std::map<std::string, size_t> durable_names_;               // as they are on the disk
  std::map<std::string, std::vector<size_t>> pending_names_;  // per folder, in log order
  std::map<uint64_t, size_t> handles_;
  std::vector<size_t> file_of_;  // per operation: the file it made or changed
  std::vector<bool> is_name_;    // per operation: whether it made a name
  uint64_t epoch_ = 0;           // counts the syncs: the synced state changes only with them
};

// The lengths a write of `size` bytes is cut at.
std::vector<size_t> Cuts(size_t size, const CrashStateOptions& options, std::mt19937_64& random) {
  std::set<size_t> cuts;
  if (size <= options.every_cut_up_to) {
    for (size_t cut = 1; cut < size; ++cut) {
      cuts.insert(cut);
    }
  } else {
    cuts.insert(1);
    cuts.insert(size - 1);
    for (int k = 0; k < options.random_cuts; ++k) {
      cuts.insert(1 + static_cast<size_t>(random() % (size - 1)));
    }
  }
  return {cuts.begin(), cuts.end()};
}

// One crash state to build at a point: the unsynced operations that reached the disk, and the
// write among them cut short (kNone: none).
struct Candidate {
  std::set<size_t> chosen;
  std::string what;
  size_t torn = Disk::kNone;
  size_t cut = 0;
};

// The crash states a point may leave, before the names' order is kept: none, all, each one and
// random subsets of the unsynced operations (each also with all unsynced names), and the last
// unsynced write of more than one byte cut short.
std::vector<Candidate> CandidatesAt(const Disk& disk, const std::vector<DiskOp>& log,
                                    const CrashStateOptions& options, std::mt19937_64& random) {
  const std::vector<size_t> unsynced = disk.Unsynced();
  const std::set<size_t> all(unsynced.begin(), unsynced.end());
  std::set<size_t> names;
  for (const size_t k : unsynced) {
    if (disk.IsName(k)) {
      names.insert(k);
    }
  }
  std::vector<Candidate> candidates;
  // Each subset once as it is and once with every unsynced name as well: a write to a file whose
  // name is not synced yet shows only with the name.
  const auto add = [&](const std::set<size_t>& chosen, const std::string& what) {
    candidates.push_back({chosen, what});
    candidates.push_back({chosen, what + ", with the names"});
    candidates.back().chosen.insert(names.begin(), names.end());
  };
  add({}, "nothing unsynced on the disk");
  add(all, "everything on the disk");
  for (const size_t k : unsynced) {
    add({k}, "of the unsynced only operation " + std::to_string(k));
  }
  for (int r = 0; r < options.random_subsets; ++r) {
    std::set<size_t> chosen;
    uint64_t bits = 0;
    for (size_t j = 0; j < unsynced.size(); ++j) {
      if (j % 64 == 0) {
        bits = random();
      }
      if (((bits >> (j % 64)) & 1) != 0) {
        chosen.insert(unsynced[j]);
      }
    }
    add(chosen, "random subset " + std::to_string(r) + " of the unsynced");
  }
  size_t torn = Disk::kNone;
  for (const size_t k : unsynced) {
    if (log[k].kind == DiskOp::Kind::kWrite && log[k].bytes.size() > 1) {
      torn = k;
    }
  }
  if (torn != Disk::kNone) {
    const size_t size = log[torn].bytes.size();
    std::set<size_t> alone = names;
    alone.insert(torn);
    for (const size_t cut : Cuts(size, options, random)) {
      const std::string what = "operation " + std::to_string(torn) + " cut after " +
                               std::to_string(cut) + " of " + std::to_string(size) + " bytes";
      candidates.push_back({all, what + ", all other unsynced on the disk", torn, cut});
      candidates.push_back({{torn}, what + ", no other unsynced on the disk", torn, cut});
      candidates.push_back({alone, what + ", no other unsynced but the names", torn, cut});
    }
  }
  return candidates;
}

}  // namespace

CrashStateCount ForEachCrashState(const std::map<std::string, Bytes>& before,
                                  const std::vector<DiskOp>& log, const CrashStateOptions& options,
                                  const std::function<bool(const CrashState&)>& check) {
  Disk disk(before, log);
  const std::vector<std::string> paths = PathsOf(log);
  CrashStateCount count;
  std::set<std::string> seen;  // the states checked: the synced state and what is on top
  for (size_t point = 0; point <= log.size(); ++point) {
    if (point > 0) {
      disk.Make(point - 1);
    }
    ++count.points;
    const std::string where = point == 0 ? std::string("before the first operation")
                                         : "after operation " + std::to_string(point - 1) + " (" +
                                               Describe(log[point - 1], paths[point - 1]) + ")";
    std::mt19937_64 random(options.seed * 1000003u + point);
    for (Candidate& candidate : CandidatesAt(disk, log, options, random)) {
      disk.KeepNameOrder(candidate.chosen);
      ++count.built;
      std::string key = std::to_string(disk.epoch()) + ":";
      for (const size_t k : candidate.chosen) {
        key += std::to_string(k) + ",";
      }
      if (candidate.torn != Disk::kNone) {
        // Appended piece by piece: GCC 12 at -O3 warns of "|" + a temporary string.
        key += '|';
        key += std::to_string(candidate.torn);
        key += '/';
        key += std::to_string(candidate.cut);
      }
      if (!seen.insert(std::move(key)).second) {
        continue;
      }
      ++count.checked;
      CrashState state;
      state.point = point;
      state.how = where + ", " + candidate.what;
      state.files = disk.StateWith(candidate.chosen, candidate.torn, candidate.cut);
      if (!check(state)) {
        return count;
      }
    }
  }
  return count;
}

}  // namespace quadrel::test
