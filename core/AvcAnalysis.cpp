/*
 * Turns the first SPS of H.264 video into the analysis record and formats the information line
 * from that record. Bare streams, whether already in a head buffer or read through a source, meet
 * in TakeBareStream; a transport stream takes its own path, which adds a playing time from the
 * program's clock. Both paths end in TakeFirstSps, which decides between kOk and kNoAspectInfo.
 * The caller must have set file_size, trailing_zeros and tail_offset before the parts that use
 * them run.
 */
#include "core/AvcAnalysis.h"

#include <array>
#include <cstdio>
#include <optional>

#include "core/container/AvcStart.h"
#include "core/container/Container.h"
#include "core/container/TsProbe.h"

namespace quadrel {
namespace {

// What the first SPS says, into the analysis. kNoAspectInfo when it declares no aspect.
AnalysisStatus TakeFirstSps(const FirstSps& first, FileAnalysis& analysis) {
  const avc::SequenceParameterSet& sps = first.reading.sps;
  AvcStreamInfo& info = analysis.avc;
  // Both sizes are kept: the automatic target and the information line go by the cropped one.
  info.coded_size = avc::CodedSize(sps);
  info.cropped_size = avc::CroppedSize(sps);
  info.aspect_ratio_idc = sps.aspect_ratio_idc;
  info.extended = {sps.sar_width, sps.sar_height};
  info.frame_rate = sps.frame_rate;
  info.bit_rate = sps.bit_rate;
  info.automatic = avc::AvcAutomaticTarget(info.cropped_size, sps.aspect_ratio_idc, info.extended);
  analysis.is_avc = true;
  analysis.mpeg_version = 0;
  analysis.current_aspect = sps.aspect_ratio_idc;
  analysis.automatic_target = info.automatic.aspect_ratio_idc;
  // Decided last, so that with kNoAspectInfo the size, rates and codec are still filled in.
  return sps.aspect_ratio_info_present_flag ? AnalysisStatus::kOk : AnalysisStatus::kNoAspectInfo;
}

AnalysisStatus TakeBareStream(const std::optional<FirstSps>& first, FileAnalysis& analysis) {
  if (!first) {
    return AnalysisStatus::kNoParameterSet;
  }
  analysis.stream_kind = ContainerKindName(ContainerKind::kBareStream);
  analysis.probe.info.scr_duration = 0.0;  // no clock in a bare stream
  return TakeFirstSps(*first, analysis);
}

// "25", "29.97", "23.976": three decimals at most, without trailing zeros.
std::string FrameRateText(const avc::FrameRate& rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rate.fps());
  std::string result = text;
  // The point stops the erasing, so zeros of the whole number survive: "30.000" becomes "30." and
  // then "30", while "23.976" stays as it is.
  result.erase(result.find_last_not_of('0') + 1);
  if (result.back() == '.') {
    result.pop_back();
  }
  return result;
}

}  // namespace

AnalysisStatus AnalyzeAvcHead(std::span<const uint8_t> head, FileAnalysis& analysis) {
  if (!BeginsAsAvcStream(head)) {
    return AnalysisStatus::kNoSequenceHeader;
  }
  // The head holds the file's data up to the trailing zeros, which the conversion reads too:
  // zero bytes after an SPS end it as the stream's end does.
  const bool stream_ends = head.size() + analysis.trailing_zeros >= analysis.file_size;
  // With a file of 1000 bytes that ends in 200 zeros, a head of 800 reaches the stream's end; a
  // head of 700 does not, and an SPS cut off there is not taken as ended.
  return TakeBareStream(
      FindFirstSps(head, ConversionHeaderWindow(analysis.file_size).limit, stream_ends), analysis);
}

AnalysisStatus AnalyzeAvcFile(ByteSource& source, FileAnalysis& analysis) {
  std::array<uint8_t, 96> head{};
  const size_t count = source.Copy(0, head.data(), head.size());
  // Only the bytes that arrived are examined, as a file may be shorter than the array.
  if (!BeginsAsAvcStream(std::span<const uint8_t>(head.data(), count))) {
    return source.failed() ? AnalysisStatus::kHeadEmpty : AnalysisStatus::kNotMpeg;
  }
  bool read_failed = false;
  const std::optional<FirstSps> first =
      FindFirstSpsInFile(source, ConversionHeaderWindow(source.size()).limit, read_failed);
  // Checked before `first` is looked at, or a failed read would pass for a stream without an SPS.
  if (read_failed) {
    return AnalysisStatus::kHeadEmpty;
  }
  return TakeBareStream(first, analysis);
}

AnalysisStatus AnalyzeAvcTransportStream(ByteSource& source, const TsVideoStream& stream,
                                         FileAnalysis& analysis) {
  TsAvcStart start;
  switch (FindAvcStart(source, stream, start)) {
    case TsSearch::kFound:
      break;
    case TsSearch::kNotFound:
      return start.counts.AllVideoScrambled() ? AnalysisStatus::kScrambled
                                              : AnalysisStatus::kNoParameterSet;
    case TsSearch::kReadFailed:
      return AnalysisStatus::kHeadEmpty;
  }
  // The search for the last PCR covers the tail only and stops where the trailing zeros begin.
  const uint64_t data_end = analysis.file_size - analysis.trailing_zeros;
  const std::optional<uint64_t> last_pcr =
      FindLastPcr(source, stream, static_cast<uint64_t>(analysis.tail_offset), data_end);
  // A missing PCR is no error and gives a playing time of 0, so a failed read has to be told apart
  // here.
  if (source.failed()) {
    return AnalysisStatus::kTailShort;
  }
  analysis.probe.info.scr_duration =
      start.first_pcr && last_pcr ? PcrSeconds(*start.first_pcr, *last_pcr) : 0.0;
  return TakeFirstSps(*start.sps, analysis);
}

std::string AvcInformationLine(const FileAnalysis& analysis, bool with_version) {
  const AvcStreamInfo& info = analysis.avc;
  const std::string frame_rate = info.frame_rate ? FrameRateText(*info.frame_rate) : "?";
  std::string kilobits = "?";
  if (info.bit_rate) {
    char text[32];
    // Bits to kilobits: 9800000 gives "9800.00".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(*info.bit_rate) * 0.001);
    kilobits = text;
  }
  const std::string playing_time =
      FormatPlayingTime(analysis.probe.info.scr_duration).value_or(std::string());
  const std::string size = FormatWithThousands(static_cast<int64_t>(analysis.file_size));
  char text[512];
  std::snprintf(text, sizeof text, "%s%ux%u %sfps %skbps %s %s", with_version ? "H.264 " : "",
                info.cropped_size.width, info.cropped_size.height, frame_rate.c_str(),
                kilobits.c_str(), playing_time.c_str(), size.c_str());
  return text;
}

}  // namespace quadrel
