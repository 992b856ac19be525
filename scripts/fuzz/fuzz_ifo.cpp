// DVD-Video information files and folder names over arbitrary bytes. The input is an IFO's bytes;
// the parsers must stay inside them, and what they accept must hold what they promise: every
// title set's attribute position inside the file and its table, the title set file's identifier
// where it is accepted, and a changed display aspect that keeps the bits outside its field. The
// same bytes, cut at line ends, are a folder's names: a disc sorted from them names each upper-case
// file once, with an IFO and a first title VOB per title set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/dvd/DiscNames.h"
#include "core/dvd/IfoLayout.h"

namespace {

void Violated(const char* property) {
  std::fprintf(stderr, "PROPERTY VIOLATED: %s\n", property);
  std::abort();
}

void CheckIfo(std::span<const uint8_t> bytes) {
  using namespace quadrel::dvd;
  if (const auto manager = ParseManagerIfo(bytes)) {
    if (manager->title_attribute_positions.size() != manager->title_set_count) {
      Violated("one attribute position per title set");
    }
    for (const uint64_t position : manager->title_attribute_positions) {
      if (position < kIfoSectorBytes || position + 2 > bytes.size()) {
        Violated("attribute positions lie inside the file, after its first sector");
      }
    }
  }
  if (!CheckTitleSetIfo(bytes) &&
      (bytes.size() < kIfoSectorBytes || std::memcmp(bytes.data(), "DVDVIDEO-VTS", 12) != 0)) {
    Violated("a title set's file is accepted only with its identifier and first sector");
  }
  if (!bytes.empty()) {
    for (const uint8_t aspect : {kDisplayAspect4x3, kDisplayAspect16x9}) {
      const uint8_t changed = WithDisplayAspect(bytes[0], aspect);
      if ((changed & ~kIfoAspectBits) != (bytes[0] & ~kIfoAspectBits) ||
          DecodeVideoAttributes(changed).display_aspect_ratio != aspect) {
        Violated("the display aspect changes only its field");
      }
    }
  }
}

void CheckNames(std::span<const uint8_t> bytes) {
  using namespace quadrel::dvd;
  std::vector<std::string> names(1);
  for (const uint8_t byte : bytes) {
    if (byte == '\n') {
      names.emplace_back();
    } else {
      names.back().push_back(static_cast<char>(byte));
    }
  }
  const auto disc = MatchDiscNames(names);
  if (!disc) {
    return;
  }
  std::set<std::string> seen;
  const auto once = [&seen](const std::string& name) {
    if (!name.empty() && !seen.insert(UpperCase(name)).second) {
      Violated("each disc file is named once");
    }
  };
  once(disc->manager_ifo);
  once(disc->manager_bup);
  int last = 0;
  for (const TitleSetNames& set : disc->title_sets) {
    if (set.number <= last || set.number > kMaxTitleSets || set.ifo.empty() ||
        set.title_vobs.empty() || set.title_vobs.size() > kMaxTitleVobs) {
      Violated("title sets ascend, each with its IFO and title VOBs");
    }
    last = set.number;
    once(set.ifo);
    once(set.bup);
    for (const std::string& vob : set.title_vobs) {
      once(vob);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckIfo(bytes);
  CheckNames(bytes);
  return 0;
}
