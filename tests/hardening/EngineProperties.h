// What must hold after any run of the rewrite engine on any file, whatever its bytes: checked by
// the engine's fuzz target and by the property test over generated streams. Header only and
// free of test frameworks and platform calls, so both can use it (the property test also runs
// in the Windows build).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/container/TsPacket.h"
#include "core/undo/SideFiles.h"

namespace quadrel::test {

struct EngineRun {
  std::vector<uint8_t> before;  // the video before the call
  std::vector<uint8_t> after;   // the video after it
  int32_t rc = 0;
  int32_t target_aspect = 0;
  bool listing = false;
  // The backup file after the call, if there is one, and whether it parsed strictly.
  bool backup_exists = false;
  std::optional<BackupFileContents> backup;
  bool list_exists = false;
  // True when no file operation was made to fail: then every listed byte was written.
  bool clean = true;
  // The engine took the video for H.264 (the caller asks the container layer): its changes are
  // aspect_ratio_idc fields, each line of the backup file with its own byte and the field's bits.
  bool avc = false;
  // The file is a container that declares the aspect itself (MP4, QuickTime, Matroska): the lines
  // of its own fields follow the stream's in the backup file at any position, and its headers are
  // not where a bare or program stream has them; its bytes are checked against the backup file.
  bool own_fields = false;
};

// The H.264 results that refuse a file before anything is created or changed.
inline bool IsAvcRefusal(int32_t rc) {
  return rc == RC_NO_ASPECT_INFO || rc == RC_EXTENDED_SAR || rc == RC_EMULATION_PREVENTION ||
         rc == RC_TARGET_RANGE;
}

// Where the first complete sequence header of the first MiB starts (the engine's pattern).
inline std::optional<size_t> FirstSequenceHeader(const std::vector<uint8_t>& bytes) {
  const size_t limit = bytes.size() < 1048576 ? bytes.size() : 1048576;
  for (size_t i = 0; i + 4 <= limit; ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
      return i + 8 <= limit ? std::optional<size_t>(i) : std::nullopt;
    }
  }
  return std::nullopt;
}

// Whether the engine takes the bytes for a transport stream: its sequence headers are then found
// in the demultiplexed payload of the video PID, not in the file's bytes as they stand.
inline bool IsTransportStream(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0x01) {
    return false;
  }
  return DetectTransportStream(bytes.data(), bytes.size()).has_value();
}

// The first property that does not hold, in words; empty when all hold.
// A container with fields of its own: every changed byte is listed once in the backup file,
// which exists whenever a byte changed.
inline std::string CheckOwnFieldsRun(const EngineRun& run, const std::vector<uint64_t>& changed) {
  std::ostringstream fault;
  if (run.backup_exists != run.backup.has_value()) {
    return "the backup file does not parse";
  }
  if (!run.backup) {
    if (!changed.empty()) {
      fault << "byte " << changed.front() << " changed with no backup file";
    }
    return fault.str();
  }
  const std::vector<uint64_t>& positions = run.backup->positions;
  const std::set<uint64_t> listed(positions.begin(), positions.end());
  if (listed.size() != positions.size()) {
    return "a position listed twice";
  }
  for (const uint64_t p : changed) {
    if (listed.count(p) == 0) {
      fault << "byte " << p << " changed without its line";
      return fault.str();
    }
  }
  if (!listed.empty() && *listed.rbegin() >= run.before.size()) {
    return "a listed position outside the file";
  }
  return fault.str();
}

inline std::string CheckEngineProperties(const EngineRun& run) {
  std::ostringstream fault;
  const auto& before = run.before;
  const auto& after = run.after;
  // The file keeps its size.
  if (before.size() != after.size()) {
    fault << "size changed from " << before.size() << " to " << after.size();
    return fault.str();
  }
  // Every result is one the engine knows; a first run goes on with no backup file.
  if (run.rc < RC_NO_CONTAINER_ROOM || run.rc > RC_DONE || run.rc == -3) {  // -3 is free
    fault << "unknown result " << run.rc;
    return fault.str();
  }
  // Without a fault there is no failed read: a read outside the file would show as one.
  if (run.clean && (run.rc == RC_OPEN_FAILED || run.rc == RC_WRITE_FAILED ||
                    run.rc == RC_SIDE_CREATE || run.rc == RC_READ_BUFFER)) {
    fault << "result " << run.rc << " without a fault";
    return fault.str();
  }
  std::vector<uint64_t> changed;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      changed.push_back(i);
    }
  }
  // A container refused for its structure or its room: before anything was created or changed.
  if (run.rc == RC_DAMAGED_STRUCTURE || run.rc == RC_NO_CONTAINER_ROOM) {
    if (!changed.empty() || run.backup_exists || run.list_exists) {
      fault << "result " << run.rc << " changed or created something";
    }
    return fault.str();
  }
  if (run.own_fields) {
    return CheckOwnFieldsRun(run, changed);
  }
  // In a transport stream the pattern comes from the demultiplexed payload: the checks that
  // compare with the first header as it stands in the file's bytes do not apply there.
  const bool transport_stream = IsTransportStream(before);
  std::optional<size_t> first;
  if (!transport_stream) {
    first = FirstSequenceHeader(before);
  }
  // Where that header starts, 0 when there is none (then nothing below reads it).
  const size_t first_start = first.value_or(0);
  const bool header_as_found = run.rc == RC_NO_SEQUENCE_HEADER
                                   ? first.has_value()
                                   : !first.has_value() && run.rc != RC_OPEN_FAILED;
  if (IsAvcRefusal(run.rc) && (!run.avc || !changed.empty() || run.backup_exists)) {
    fault << "result " << run.rc << (run.avc ? " changed or created something" : " without H.264");
    return fault.str();
  }
  if (header_as_found && !transport_stream && !run.avc) {
    fault << "result " << run.rc << " but the first header is "
          << (first ? std::to_string(first_start) : std::string("missing"));
    return fault.str();
  }

  if (run.listing) {
    if (!changed.empty()) {
      fault << "header-list mode changed the byte at " << changed.front();
      return fault.str();
    }
    if (run.backup_exists) {
      return "header-list mode left a backup file";
    }
    if (run.clean && run.rc == RC_DONE && !run.list_exists) {
      return "header-list mode left no header list file";
    }
    return {};
  }

  if (run.backup_exists != run.backup.has_value()) {
    return "the backup file does not parse";
  }
  // A created backup file stays after a failure too, but a walk that ended well tells of it.
  if (run.clean &&
      (run.rc == RC_BACKUP_CREATED ? !run.backup_exists : run.rc == RC_DONE && run.backup_exists)) {
    fault << "result " << run.rc << (run.backup_exists ? " with" : " without") << " a backup file";
    return fault.str();
  }
  if (!run.backup) {
    if (!changed.empty()) {
      fault << "byte " << changed.front() << " changed with no backup file";
    }
    return fault.str();
  }
  const BackupFileContents& backup = *run.backup;
  if (backup.positions.empty()) {
    return "a backup file without positions was left behind";
  }
  if (run.avc && backup.former_byte != backup.former_bytes.front()) {
    return "the backup file's first line is not the first field byte's own";
  }
  if (!transport_stream && !run.avc && (!first || backup.former_byte != before[first_start + 7])) {
    fault << "the backup file's first line " << int{backup.former_byte}
          << " is not byte 7 of the first header";
    return fault.str();
  }
  const std::set<uint64_t> listed(backup.positions.begin(), backup.positions.end());
  for (size_t k = 0; k < backup.positions.size(); ++k) {
    const uint64_t p = backup.positions[k];
    if (k > 0 && p <= backup.positions[k - 1]) {
      fault << "positions not ascending at line " << k + 2;
      return fault.str();
    }
    if (p >= before.size() || (p < 7 && !run.avc)) {
      fault << "listed position " << p << " outside the file";
      return fault.str();
    }
    if (run.avc) {
      // Only the bits of aspect_ratio_idc change.
      if (((after[p] ^ before[p]) & ~backup.field_masks[k] & 0xFF) != 0) {
        fault << "position " << p << " changed outside the bits 0x" << std::hex
              << int{backup.field_masks[k]};
        return fault.str();
      }
      continue;
    }
    // A listed position is byte 7 of a header like the first one: nothing else is touched. In a
    // bare stream the header's bytes stand together (a program stream may split them between
    // two packets). The matcher's window holds a matched byte 7 reduced to its frame_rate_code,
    // and such a byte may stand inside the next header: it counts by its low four bits there.
    for (size_t j = 0; first && first_start == 0 && j < 7; ++j) {
      const uint8_t byte = before[p - 7 + j];
      const uint8_t wanted = before[first_start + j];
      if (byte != wanted && ((byte & 0x0F) != wanted || j == 3)) {
        fault << "listed position " << p << " is not byte 7 of a matching header";
        return fault.str();
      }
    }
    if (first && (before[p] & 0x0F) != (before[first_start + 7] & 0x0F)) {
      fault << "listed position " << p << " has another frame rate";
      return fault.str();
    }
    // The target in the high four bits, its own frame_rate_code in the low four.
    const auto converted = static_cast<uint8_t>(
        ((static_cast<uint32_t>(run.target_aspect) << 4) & 0xF0) | (before[p] & 0x0F));
    if (after[p] != converted && (run.clean || after[p] != before[p])) {
      fault << "position " << p << " holds 0x" << std::hex << int{after[p]} << ", not 0x"
            << int{converted};
      return fault.str();
    }
  }
  for (const uint64_t p : changed) {
    if (listed.count(p) == 0) {
      fault << "byte " << p << " changed but is not in the backup file";
      return fault.str();
    }
  }
  // Each line gives back the byte its position held, whatever aspect code that header carried,
  // so writing each line's byte back restores the original exactly.
  if (backup.former_bytes.size() != backup.positions.size()) {
    return "the backup file's bytes do not pair with its positions";
  }
  std::vector<uint8_t> restored = after;
  for (size_t k = 0; k < backup.positions.size(); ++k) {
    const uint64_t p = backup.positions[k];
    if (backup.former_bytes[k] != before[p]) {
      fault << "line " << k + 2 << " gives back " << int{backup.former_bytes[k]} << " at " << p
            << ", which held " << int{before[p]};
      return fault.str();
    }
    restored[p] = backup.former_bytes[k];
  }
  if (restored != before) {
    return "restoring does not give the original";
  }
  return {};
}

// After any number of runs: the backup file at `backup_path` lists each position once, and its
// lines give back every byte the runs changed, so that writing each line's former byte at its
// position into `after` gives `before` again. Empty when that holds, else the fault in words.
inline std::string CheckUndoIsWhole(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after,
                                    const std::string& backup_path) {
  const std::optional<BackupFileContents> backup = ReadBackupFile(backup_path);
  if (!backup) {
    return "the backup file does not parse";
  }
  std::vector<uint8_t> restored = after;
  std::set<uint64_t> seen;
  for (size_t k = 0; k < backup->positions.size(); ++k) {
    const uint64_t p = backup->positions[k];
    if (p >= restored.size()) {
      return "position " + std::to_string(p) + " outside the file";
    }
    if (!seen.insert(p).second) {
      return "position " + std::to_string(p) + " recorded twice";
    }
    restored[p] = backup->former_bytes[k];
  }
  for (size_t i = 0; i < before.size() && i < restored.size(); ++i) {
    if (restored[i] != before[i]) {
      return "restoring does not give the original at " + std::to_string(i);
    }
  }
  return {};
}

}  // namespace quadrel::test
