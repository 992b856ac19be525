// Where containers and codecs meet. A container names the codec of the video it carries (or hands
// bytes a codec must recognise); a codec reads that video wherever it comes from. This is the one
// place that knows both sides: which codecs Quadrel converts, in which order a file's container is
// told, and how a codec's head is read from each. A new container or a new codec is registered
// here and nowhere else.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/base/Expected.h"
#include "core/container/ContainerFile.h"
#include "core/container/TsProbe.h"
#include "core/container/Walker.h"
#include "core/io/ByteSource.h"
#include "core/media/Codec.h"
#include "core/media/VideoCodec.h"

namespace quadrel {

// The codecs Quadrel converts.
CodecSet ConvertedCodecs();

// A stream of a converted codec, reading its head as `reading` says (`head_limit`: the first
// bytes in which a kFileBytes start must lie whole); nullptr for another codec.
std::unique_ptr<VideoStream> MakeVideoStream(CodecId codec, HeadReading reading,
                                             uint64_t head_limit);

// The recogniser of video a container carries without naming its codec.
std::unique_ptr<CodecRecogniser> MakeCodecRecogniser();

// The video stream of a transport stream that Quadrel converts: FindVideoStream with the converted
// codecs, and video no map names recognised by its bytes.
TsSearch FindConvertedVideoStream(ByteSource& source, const TsLayout& layout,
                                  TsVideoStream& stream);

// The file behind `source` as one of the containers told by their own structure, tried in their
// order (a transport stream, an MP4 or QuickTime movie, ...); nullptr when it is none of them (or
// a read failed: source.failed()).
std::unique_ptr<ContainerFile> OpenContainerFile(ByteSource& source);

// Whether a file whose first bytes are `head` begins as one of the containers told by their own
// structure whose first bytes may also pass for an MPEG start code (00 00 01).
bool BeginsAsContainerFile(std::span<const uint8_t> head);

// A container file's video made ready: found among the converted codecs (kNo: none; `track` then
// names other video the file holds; kDamaged: the file's structure is damaged, file.damage()
// says where) and its head read into a new stream of its codec (kNo: no start; `scrambled` then
// tells whether its video was all scrambled).
struct ContainerVideo {
  Found found = Found::kNo;
  VideoTrack track;
  std::unique_ptr<VideoStream> video;  // kYes: its start found
  bool scrambled = false;
  bool no_start = false;  // kNo after the video was found: its head held no start
};
ContainerVideo ReadContainerVideo(ContainerFile& file);

// The codec whose byte stream the file's first bytes `head` begin as, among the codecs told by
// their bytes alone (NAL unit streams); kNone when none.
CodecId ByteStreamCodec(std::span<const uint8_t> head);

// Feeds the file's own bytes [0, limit) to `video`'s head until it is settled, and ends the head
// there (at the stream's end when `limit` is the file's size). False when a read failed.
bool ReadFileHead(ByteSource& source, uint64_t limit, VideoStream& video);

// Why a file could not be made ready for a conversion.
enum class OpenError {
  kReadFailed,  // a read of the file failed
  kNone,        // no video to convert: no start of a converted codec where it must lie
  kDamaged,     // a container whose structure is damaged: nothing may change
};

struct OpenedVideo {
  std::unique_ptr<VideoStream> video;  // its head read: has_start()
  // The container told by its own structure, where the file is one; it may declare the aspect
  // itself (its aspect fields). The walker reads through it.
  std::unique_ptr<ContainerFile> file;
  std::unique_ptr<ContainerWalker> walker;
};

// What a container file's aspect fields are set for, with `video`'s head read: the picture and
// the aspect shown now (the container's, else the stream's) from its start, and `target`'s
// sample aspect.
AspectPlan PlanAspectFields(const ContainerFile& file, const VideoStream& video, int32_t target);

// Tells the container of the file behind `source` and reads its video's head, as the conversion
// walks it. The containers told by their own structure come first (OpenContainerFile: a transport
// stream's video is the first program's with a converted codec, its start looked for in its first
// 4 MiB). Otherwise the file's own bytes in its first MiB: MPEG video whose first sequence header
// starts at byte 0 is a bare stream, elsewhere a program stream; a file with no sequence header
// there that begins as a NAL unit stream of a converted codec (ByteStreamCodec) and holds its start
// within them is a bare stream of it.
Expected<OpenedVideo, OpenError> OpenVideo(ByteSource& source, const WalkOptions& options);

// The aspect scheme of the window program's rows of a version cell: the MPEG version ("1", "2"),
// or a codec's name ("H.264", "HEVC").
AspectScheme SchemeOfVersionText(const std::string& version_text);

}  // namespace quadrel
