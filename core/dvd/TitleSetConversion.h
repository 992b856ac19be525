// Converting (or listing) one title set of a disc: its title VOBs one after another through the
// rewrite engine, with the pattern of its first title VOB's first sequence header, then byte 0
// of its title attributes in each information file that holds them. Menus are never touched.
//
// Every changed byte is recorded before it is written, as for a single file: each file gets its
// own backup file among the disc's side files (DiscNames.h), created only when none is there, so
// that the first conversion's bytes are kept. A VOB's side files are the engine's; an
// information file's backup file holds the one position of byte 0 with its former value, on the
// storage device under its own name before the byte changes. The side folders are made first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Engine.h"
#include "core/dvd/DiscFolder.h"

namespace quadrel::dvd {

struct TitleSetJob {
  int32_t aspect_code = 3;  // kAspectCode4x3 or kAspectCode16x9
  uint8_t flags = 0;        // FLAG_LIST_HEADERS (list the title VOBs only), FLAG_AREA_SEARCH
  bool keep_last_write_time = true;
  uint32_t header_search_limit = kDefaultHeaderSearchLimit;
  ProgressWords progress_words;  // the words of the progress texts (default: Japanese)
};

// One file of the title set done: its path and what came of it, as an RC_ code
// (RC_BACKUP_CREATED when this run created its backup file, RC_BACKUP_APPENDED when it added lines
// to the file's own one found there, RC_DONE when nothing new needed recording or when listing; a
// failure otherwise; `fail_position` as the engine sets it), and its backup file.
struct TitleSetFileResult {
  std::string path;
  int32_t rc = RC_DONE;
  uint64_t fail_position = 0;
  uint64_t headers_changed = 0;  // a title VOB's, as the engine counts them (ConversionJob)
  std::string backup_path{};     // its backup file
};

struct TitleSetReports {
  // Before each file is converted or listed.
  std::function<void(const std::string& path)> file_started;
  // After each file, with its result; also when the title set's side folder cannot be made
  // (its path, RC_SIDE_CREATE), before any file.
  std::function<void(const TitleSetFileResult& result)> file_finished;
};

struct TitleSetResult {
  // RC_BACKUP_CREATED when a backup file was created for any of its files, else
  // RC_BACKUP_APPENDED when lines were added to any, RC_DONE when neither; otherwise the first
  // failure, after which no further file was touched.
  int32_t rc = RC_DONE;
  std::string failed_path;  // the file of the failure
  std::string backup_path;  // its backup file
  uint64_t fail_position = 0;
  // `hooks` asked for a stop: the files after the one stopped were not touched.
  bool stopped = false;
};

// Converts or lists `set` of `disc`. `hooks` get the engine's calls, with the percent and the
// progress texts of the whole title set (its title VOBs by size) in place of each file's;
// AbortRequested is also asked after each file. Runs on the calling thread. A conversion first
// checks every backup file of the title set (CheckTitleSetRecords) and changes nothing when one
// is not its file's record.
TitleSetResult ConvertTitleSet(const Disc& disc, const TitleSet& set, const TitleSetJob& job,
                               EngineHooks& hooks, const TitleSetReports& reports = {});

// The side folder of one title set: the disc's side folder + "VTS_nn".
std::string TitleSetSideFolder(const Disc& disc, const TitleSet& set);

// The first file of `set` whose backup file among the disc's side files is there and is not the
// record of that file (ExistingBackupFile): its path, the RC_ code that refuses the conversion
// (BackupRefusal) and the backup file. None when every backup file there is its file's.
std::optional<TitleSetFileResult> CheckTitleSetRecords(const Disc& disc, const TitleSet& set);

// Sets byte 0 of the title attributes at `site` to `display_aspect` (WithDisplayAspect on the
// byte as it is now), recording the position and the former byte in `backup_path` first: in a
// new backup file when there is none, added to the file's own one when it does not hold the
// position yet. The file keeps its last-write time when `keep_last_write_time`. An RC_ code:
// RC_BACKUP_CREATED, RC_BACKUP_APPENDED, RC_DONE (on record already), RC_OPEN_FAILED (not opened,
// or the byte not read), RC_SIDE_CREATE (not recorded; nothing written), BackupRefusal's codes (a
// file of that name that is not its record; nothing written), RC_WRITE_FAILED.
int32_t SetTitleAttributes(const AttributeSite& site, uint8_t display_aspect,
                           const std::string& backup_path, bool keep_last_write_time);

}  // namespace quadrel::dvd
