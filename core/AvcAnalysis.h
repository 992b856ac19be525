// Inside the analysis: the parts for H.264 video (Analysis.h has the contract).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Analysis.h"
#include "core/container/TransportStream.h"
#include "core/io/ByteSource.h"

namespace quadrel {

// A file with no sequence header whose first bytes are `head` (its first head.size() bytes):
// kOk when it is an H.264 byte stream with a whole SPS in its first MiB, kNoSequenceHeader when
// it does not begin as one, else why it cannot be converted.
AnalysisStatus AnalyzeAvcHead(std::span<const uint8_t> head, FileAnalysis& analysis);
// The same for a file the caller reads through `source` (its own first MiB).
AnalysisStatus AnalyzeAvcFile(ByteSource& source, FileAnalysis& analysis);

// The H.264 video stream `stream` of a transport stream: its first SPS in the head, and the
// playing time from the program's clock. Sets everything but stream_kind.
AnalysisStatus AnalyzeAvcTransportStream(ByteSource& source, const TsVideoStream& stream,
                                         FileAnalysis& analysis);

// The information line of H.264 video.
std::string AvcInformationLine(const FileAnalysis& analysis, bool with_version);

}  // namespace quadrel
