// Independent readers of the videos the end-to-end tests convert, as players and tools read them:
// FFmpeg's trace_headers for every header's field (the codec's own aspect), FFprobe for the
// stream's sample and display aspect (a container's taken before the codec's) and a decoded
// frame's, FFmpeg's framemd5 for the decoded frames, MediaInfo for the display aspect a movie
// declares; and the backup file's positions. The readers run outside Valgrind: it checks
// quadrelcmd, not them.
#pragma once

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {

inline ProcessResult RunTool(const char* program, const std::vector<std::string>& args) {
  return RunProcess(program, args, {"QUADREL_VALGRIND="});
}

// The value of `field` ("aspect_ratio_idc", "aspect_ratio_information") in every header of the
// file's video, as trace_headers prints them.
inline std::vector<int> TracedField(const std::string& path, const std::string& field) {
  const ProcessResult r =
      RunTool(kFfmpegProgram, {"-nostdin", "-hide_banner", "-i", path, "-map", "0:v", "-c", "copy",
                               "-bsf:v", "trace_headers", "-f", "null", "-"});
  std::vector<int> values;
  const std::regex line(" " + field + " +[01]+ = ([0-9]+)");
  for (auto it = std::sregex_iterator(r.errors.begin(), r.errors.end(), line);
       it != std::sregex_iterator(); ++it) {
    values.push_back(std::stoi((*it)[1]));
  }
  return values;
}

// aspect_ratio_idc of every SPS the file's video holds.
inline std::vector<int> TracedAspects(const std::string& path) {
  return TracedField(path, "aspect_ratio_idc");
}

// The first line FFprobe prints for `entries` of the first video stream ("4:3", "1:1,4:3").
inline std::string Probed(const std::string& path, const std::string& entries,
                          const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"-v", "error", "-select_streams", "v:0"};
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), {"-show_entries", entries, "-of", "csv=p=0", path});
  const ProcessResult r = RunTool(kFfprobeProgram, args);
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      return line;
    }
  }
  return {};
}

// The stream's sample aspect as FFprobe reports it: a container's before the codec's.
inline std::string ProbedSampleAspect(const std::string& path) {
  return Probed(path, "stream=sample_aspect_ratio");
}

// The stream's sample and display aspects, and its first frame's sample aspect: "1:1 4:3 1:1".
inline std::string ProbedAspects(const std::string& path) {
  std::string stream = Probed(path, "stream=sample_aspect_ratio,display_aspect_ratio");
  stream.erase(stream.find_last_not_of(',') + 1);
  std::replace(stream.begin(), stream.end(), ',', ' ');
  std::string codec = Probed(path, "frame=sample_aspect_ratio", {"-read_intervals", "%+#1"});
  codec.erase(codec.find_last_not_of(',') + 1);
  return stream + " " + codec;
}

// The display aspect MediaInfo reads ("16:9").
inline std::string MediaInfoDisplayAspect(const std::string& path) {
  const ProcessResult r =
      RunTool(kMediainfoProgram, {"--Inform=Video;%DisplayAspectRatio/String%", path});
  return r.output.substr(0, r.output.find_first_of("\r\n"));
}

// The video's pixel aspect as MediaInfo reports it ("1.333").
inline std::string MediaInfoPixelAspect(const std::string& path) {
  const ProcessResult r = RunTool(kMediainfoProgram, {"--Inform=Video;%PixelAspectRatio%", path});
  return r.output.substr(0, r.output.find_first_of("\r\n"));
}

// One MD5 per decoded frame of the first video stream (the header lines, which name the sample
// aspect, left out).
inline std::string FrameHashes(const std::string& path) {
  const ProcessResult r = RunTool(kFfmpegProgram, {"-nostdin", "-v", "error", "-i", path, "-map",
                                                   "0:v:0", "-f", "framemd5", "-"});
  std::istringstream lines(r.output);
  std::string hashes;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') {
      hashes += line + "\n";
    }
  }
  return hashes;
}

// The positions a backup file lists (its lines after the first, first field).
inline std::vector<uint64_t> BackupPositions(const std::string& text) {
  std::vector<uint64_t> positions;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    positions.push_back(std::stoull(line.substr(0, line.find(' '))));
  }
  return positions;
}

// Where `after` differs from `before` at a byte the sorted `listed` does not hold ("" when none).
inline std::string UnlistedChange(const Bytes& before, const Bytes& after,
                                  const std::vector<uint64_t>& listed) {
  if (before.size() != after.size()) {
    return "the size changed";
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !std::binary_search(listed.begin(), listed.end(), i)) {
      return "byte " + std::to_string(i) + " changed without its line";
    }
  }
  return "";
}

}  // namespace quadrel::test
