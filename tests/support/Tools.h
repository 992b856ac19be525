// Host programs as the build found them (full paths): FFmpeg's, MediaInfo, lsdvd and MKVToolNix's,
// for the tests that judge results with an independent reader, and timeout(1). Empty when the
// program was not found; the tests that need it skip themselves.
#pragma once

namespace quadrel::test {

inline constexpr const char* kFfmpegProgram = QUADREL_FFMPEG;
inline constexpr const char* kFfprobeProgram = QUADREL_FFPROBE;
inline constexpr const char* kTimeoutProgram = QUADREL_TIMEOUT;
inline constexpr const char* kLsdvdProgram = QUADREL_LSDVD;
inline constexpr const char* kMediainfoProgram = QUADREL_MEDIAINFO;
inline constexpr const char* kMkvmergeProgram = QUADREL_MKVMERGE;
inline constexpr const char* kMkvinfoProgram = QUADREL_MKVINFO;

}  // namespace quadrel::test
