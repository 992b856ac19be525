// The box walk of MP4 and QuickTime movies over arbitrary bytes (the whole input is the file):
// the container is opened and its video found as the conversion finds them, its head read, its
// walk run to the end, and its aspect fields planned. What the walk hands on must be the file's
// own bytes where it says they lie; every field it would change must lie in the file and read as
// found; a damage it reports must lie in the file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Pairing.h"
#include "core/container/ContainerFile.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/mp4/Mp4File.h"
#include "scripts/fuzz/FuzzSupport.h"

namespace {

using namespace quadrel;

// Checks every piece against the file's bytes; never stops the walk.
class CheckingSink final : public PayloadSink {
public:
  CheckingSink(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool OnPayload(const PayloadPiece& piece) override {
    if (piece.position > size_ || piece.bytes.size() > size_ - piece.position ||
        std::memcmp(piece.bytes.data(), data_ + piece.position, piece.bytes.size()) != 0) {
      fuzz::Violation("a piece that is not the file's bytes where it says");
    }
    return true;
  }
  void OnDiscontinuity() override {}
  bool StopRequested() override { return false; }
  void StepReached(uint64_t position) override {
    if (position > size_) {
      fuzz::Violation("a walk step beyond the file");
    }
  }

private:
  const uint8_t* data_;
  size_t size_;
};

void CheckFields(const ContainerFile& file, const VideoStream& video, const uint8_t* data,
                 size_t size) {
  for (const int32_t target : {0, 1, 2, 3, 14}) {
    const AspectPlan plan = PlanAspectFields(file, video, target);
    for (const ContainerField& field : file.AspectFields(plan)) {
      if (field.size == 0 || field.size > 8 || field.position > size ||
          field.size > size - field.position) {
        fuzz::Violation(std::string(field.name) + " outside the file");
      }
      uint64_t value = 0;
      for (uint32_t i = 0; i < field.size; ++i) {
        value = value << 8 | data[field.position + i];
      }
      if (value != field.value) {
        fuzz::Violation(std::string(field.name) + " not read as it stands");
      }
      ContainerFieldListLine(field);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Workspace workspace;
  static const std::string path = workspace.File("clip.mp4");
  fuzz::WriteBytes(path, data, size);
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    fuzz::Violation("the file just written does not open");
  }
  ByteSource source(*file, file->size(), 4096);
  if (!source.Allocate()) {
    return 0;
  }
  const auto movie = mp4::OpenMp4File(source);
  if (!movie) {
    return 0;
  }
  ContainerVideo read = ReadContainerVideo(*movie);
  if (read.found == Found::kDamaged && movie->damage().position >= size) {
    fuzz::Violation("damage reported beyond the file");
  }
  if (read.found != Found::kYes) {
    return 0;
  }
  const ContainerTiming timing = movie->timing();
  if ((timing.frames_per_second && !std::isfinite(*timing.frames_per_second)) ||
      !std::isfinite(movie->PlayingTime(0, size))) {
    fuzz::Violation("a rate or a time that is no number");
  }
  CheckFields(*movie, *read.video, data, size);
  CheckingSink sink(data, size);
  const auto walker = movie->MakeWalker({}, *read.video);
  walker->Walk(sink);
  return 0;
}
