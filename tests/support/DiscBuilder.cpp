/*
 * Writes a small DVD-Video folder whose IFO files hold just the identifiers, tables and video
 * attributes set here, with zeros elsewhere. Each title set's attributes go both into the
 * manager's table and into the set's own IFO, from the same input, so the two agree. Numbers are
 * stored big-endian, and the Put helpers do not grow the buffer, so a builder must size it before
 * filling it in.
 */
#include "tests/support/DiscBuilder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/StreamBuilder.h"

namespace quadrel::test {
namespace {

constexpr uint64_t kSector = 2048;

void PutU16(Bytes& bytes, uint64_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

void PutU32(Bytes& bytes, uint64_t at, uint64_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
}

void PutText(Bytes& bytes, uint64_t at, const char* text) {
  // Copies the characters without the terminating zero.
  std::memcpy(bytes.data() + at, text, std::strlen(text));
}

uint64_t TableHeaderBytes(size_t title_set_count) {
  return 8 + 4 * title_set_count;
}

std::string TitleSetFile(int number, const std::string& rest) {
  char prefix[16];
  // The remainder keeps the number to two digits, so the name fits the buffer.
  std::snprintf(prefix, sizeof prefix, "VTS_%02d_", number % 100);
  return prefix + rest;
}

}  // namespace

uint64_t ManagerTitleAttributesPosition(int number, size_t title_set_count) {
  // `number` counts from 1, and the count must be the one the manager was built with, since the
  // offset list before the entries grows with it. With two sets that list ends at 8 + 4 * 2 = 16,
  // so set 1 has its attributes 16 + 0x108 = 280 bytes into the table.
  return kFixtureTableSector * kSector + TableHeaderBytes(title_set_count) +
         static_cast<uint64_t>(number - 1) * kFixtureEntryBytes + 0x108;
}

Bytes ManagerIfo(const std::vector<uint8_t>& title_attributes) {
  const size_t count = title_attributes.size();
  const uint64_t table_bytes = TableHeaderBytes(count) + count * kFixtureEntryBytes;
  // Rounds the table up to whole sectors: 2049 bytes would take two.
  const uint64_t sectors = kFixtureTableSector + (table_bytes + kSector - 1) / kSector;
  Bytes bytes(sectors * kSector, 0);
  PutText(bytes, 0, "DVDVIDEO-VMG");
  PutU16(bytes, 0x3E, static_cast<uint32_t>(count));  // vmg_nr_of_title_sets
  PutU32(bytes, 0xD0, kFixtureTableSector);           // vts_atrt
  bytes[0x100] = kMenuAttributes;                     // vmgm_video_attr
  const uint64_t table = kFixtureTableSector * kSector;
  PutU16(bytes, table, static_cast<uint32_t>(count));  // nr_of_vtss
  // The last byte's index, counted from the table's start, hence one less than the size.
  PutU32(bytes, table + 4, table_bytes - 1);           // last_byte
  for (size_t i = 0; i < count; ++i) {
    const uint64_t entry = TableHeaderBytes(count) + i * kFixtureEntryBytes;
    // Entry offsets are relative to the table, not to the file, so `table` is added only when
    // writing into the entry.
    PutU32(bytes, table + 8 + 4 * i, entry);
    PutU32(bytes, table + entry, kFixtureEntryBytes - 1);  // the entry's last_byte
    bytes[table + entry + 8] = kMenuAttributes;            // vtsm_vobs_attr
    bytes[table + entry + 0x108] = title_attributes[i];    // vtstt_vobs_video_attr
  }
  return bytes;
}

Bytes TitleSetIfo(uint8_t title_attributes) {
  Bytes bytes(2 * kSector, 0);
  PutText(bytes, 0, "DVDVIDEO-VTS");
  bytes[0x100] = kMenuAttributes;   // vtsm_video_attr
  bytes[0x200] = title_attributes;  // vts_video_attr
  return bytes;
}

void WriteFixtureDisc(const std::string& folder, const std::vector<FixtureTitleSet>& title_sets) {
  std::filesystem::create_directories(folder);
  const auto path = [&folder](const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
  };
  std::vector<uint8_t> attributes;
  for (const FixtureTitleSet& set : title_sets) {
    attributes.push_back(set.attributes);
  }
  const Bytes manager = ManagerIfo(attributes);
  WriteFile(path("VIDEO_TS.IFO"), manager);
  WriteFile(path("VIDEO_TS.BUP"), manager);
  for (size_t i = 0; i < title_sets.size(); ++i) {
    const FixtureTitleSet& set = title_sets[i];
    const int number = static_cast<int>(i) + 1;
    const Bytes ifo = TitleSetIfo(set.attributes);
    WriteFile(path(TitleSetFile(number, "0.IFO")), ifo);
    if (set.with_bup) {
      WriteFile(path(TitleSetFile(number, "0.BUP")), ifo);
    }
    for (size_t k = 0; k < set.title_vobs.size(); ++k) {
      // Title VOBs are numbered from 1, as part 0 of a set is not title video.
      WriteFile(path(TitleSetFile(number, std::to_string(k + 1) + ".VOB")), set.title_vobs[k]);
    }
  }
}

Bytes DvdTitleStream(int width, int height, int aspect, int frame_rate, int packs, int gop_packs) {
  // 2048 = pack header 14 + packet header 14 (6 + 3 + 5 for the PTS) + payload 2020.
  constexpr size_t kPayload = 2020;
  StreamBuilder stream;
  for (int i = 0; i < packs; ++i) {
    const auto seed = static_cast<uint8_t>(i + 1);
    Bytes payload;
    // Pack 0 meets this for any nonzero `gop_packs`, so the stream opens with a sequence header;
    // with 3, packs 0, 3 and 6 carry one. The picture data gives up 12 bytes for it, which keeps
    // the pack at one 2048-byte sector.
    if (i % gop_packs == 0) {
      payload = Concat(
          {SequenceHeader(width, height, aspect, frame_rate), PictureData(kPayload - 12, seed)});
    } else {
      payload = PictureData(kPayload, seed);
    }
    stream.Pack().Packet(0xE0, payload);
  }
  return stream.bytes();
}

}  // namespace quadrel::test
