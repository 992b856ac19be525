/*
 * Turns the packets of the table PIDs into a list of programs and their streams, and answers from
 * it which video to follow. ProgramTables::Take routes a payload to the assembler of its PID,
 * which calls back when a section is complete; the section is then checked, parsed and stored, and
 * changes_ rises if the content differs. The association table has to come first, since its
 * entries create the assemblers that gather the maps. The free functions at the end only read this
 * state, going through the programs in table order.
 */
#include "core/container/TsTables.h"

#include <algorithm>

namespace quadrel {
namespace {

constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
constexpr uint8_t kStuffingByte = 0xFF;  // where a table id would stand: no more sections
constexpr size_t kSectionHeadBytes = 3;  // table id and the 12-bit section length
// 4096 bytes in all; also the bound Gather uses while a section's length is still unknown.
constexpr size_t kMaxSectionBytes = kSectionHeadBytes + 4093;
// Table id, length, id extension, version, section numbers: 8 bytes before a long section's
// data; the CRC after it.
constexpr size_t kLongHeadBytes = 8;
constexpr size_t kCrcBytes = 4;

// The top three bits of the first byte are not part of the PID: E1 00 gives 0x0100.
uint16_t Pid13(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] & 0x1F) << 8 | bytes[1]);
}
uint16_t Length12(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] & 0x0F) << 8 | bytes[1]);
}
uint16_t U16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The length field counts the bytes after itself: B0 0D reads as 13, so the section is 16 bytes,
// enough for an 8-byte head, one 4-byte program entry and the CRC.
size_t SectionSize(const uint8_t* head) {
  return kSectionHeadBytes + Length12(head + 1);
}

// The data of a long-form section of table `table_id` between its 8-byte head and its CRC, or
// an empty span when the section does not hold together.
std::optional<std::span<const uint8_t>> LongSectionData(std::span<const uint8_t> s,
                                                        uint8_t table_id) {
  // The size test comes first because the others read the head. A section that passes has at least
  // 12 bytes, so the parsers may read bytes 3 to 7 without a test of their own. The span returned
  // points into the caller's bytes.
  if (s.size() < kLongHeadBytes + kCrcBytes || s[0] != table_id || (s[1] & 0x80) == 0 ||
      SectionSize(s.data()) != s.size() || Crc32Mpeg(s.data(), s.size()) != 0) {
    return std::nullopt;
  }
  return s.subspan(kLongHeadBytes, s.size() - kLongHeadBytes - kCrcBytes);
}

// Leaves out the version, so a map sent again under a new number with the same content is no
// change. The order of the streams does count.
bool SameStreams(const PmtSection& a, const PmtSection& b) {
  return a.pcr_pid == b.pcr_pid && a.streams.size() == b.streams.size() &&
         std::equal(a.streams.begin(), a.streams.end(), b.streams.begin(),
                    [](const PmtStream& x, const PmtStream& y) {
                      return x.stream_type == y.stream_type && x.pid == y.pid;
                    });
}

}  // namespace

CodecId CodecOfStreamType(uint8_t stream_type) {
  switch (stream_type) {
    case kStreamTypeMpeg1Video:
    case kStreamTypeMpeg2Video:
      return CodecId::kMpegVideo;
    case kStreamTypeAvcVideo:
      return CodecId::kAvc;
    case kStreamTypeMpeg4Video:
      return CodecId::kMpeg4Visual;
    case kStreamTypeMvcVideo:
      return CodecId::kMvc;
    case kStreamTypeHevcVideo:
      return CodecId::kHevc;
    case kStreamTypeVvcVideo:
      return CodecId::kVvc;
    case kStreamTypeAvsVideo:
      return CodecId::kAvs;
    case kStreamTypeVc1Video:
      return CodecId::kVc1;
    default:
      return CodecId::kNone;
  }
}

PmtStream PmtSection::FirstVideoStream(CodecSet followed) const {
  for (const PmtStream& stream : streams) {
    if (followed.contains(CodecOfStreamType(stream.stream_type))) {
      return stream;
    }
  }
  // kNoPid lies above the 13-bit range, so it cannot be mistaken for a listed PID.
  return {0, kNoPid};
}

std::optional<PatSection> ParsePatSection(std::span<const uint8_t> section) {
  const auto data = LongSectionData(section, kPatTableId);
  if (!data) {
    return std::nullopt;
  }
  PatSection pat;
  // The version is the five bits above the lowest: 0xC3 gives version 1, with the current flag
  // set.
  pat.version = static_cast<uint8_t>((section[5] >> 1) & 0x1F);
  pat.current = (section[5] & 0x01) != 0;
  pat.section_number = section[6];
  pat.last_section_number = section[7];
  for (size_t i = 0; i + 4 <= data->size(); i += 4) {
    pat.programs.push_back({U16(data->data() + i), Pid13(data->data() + i + 2)});
  }
  return pat;
}

std::optional<PmtSection> ParsePmtSection(std::span<const uint8_t> section) {
  const auto data = LongSectionData(section, kPmtTableId);
  // A map's data begins with four fixed bytes, the PCR PID and the length of the program
  // descriptors, which are read below.
  if (!data || data->size() < 4) {
    return std::nullopt;
  }
  PmtSection pmt;
  pmt.program_number = U16(section.data() + 3);
  pmt.version = static_cast<uint8_t>((section[5] >> 1) & 0x1F);
  pmt.current = (section[5] & 0x01) != 0;
  const uint8_t* d = data->data();
  pmt.pcr_pid = Pid13(d);
  size_t i = 4 + size_t{Length12(d + 2)};  // past the program descriptors
  while (i + 5 <= data->size()) {
    pmt.streams.push_back({d[i], Pid13(d + i + 1)});
    // Five fixed bytes, then the stream's descriptors: with 6 bytes of them the next entry begins
    // 11 bytes on.
    i += 5 + size_t{Length12(d + i + 3)};
  }
  // The entries must end exactly at the end of the data. One to four bytes left over fail here
  // too, as do program descriptors that reach past the end, for which the loop does not run at
  // all.
  if (i != data->size()) {
    return std::nullopt;  // a descriptor loop that runs past the section
  }
  return pmt;
}

void SectionAssembler::Reset() {
  section_.clear();
  gathering_ = false;
  last_counter_ = -1;
}

size_t SectionAssembler::Gather(const uint8_t* bytes, size_t count,
                                const SectionHandler& on_section) {
  // The true size is known only once three bytes are there, and these may be split between two
  // packets. Until then the maximum stands in.
  size_t wanted = kMaxSectionBytes;
  if (section_.size() >= kSectionHeadBytes) {
    wanted = SectionSize(section_.data());
  }
  size_t used = 0;
  while (used < count && section_.size() < wanted) {
    const size_t take = std::min(count - used, wanted - section_.size());
    section_.insert(section_.end(), bytes + used, bytes + used + take);
    used += take;
    if (section_.size() >= kSectionHeadBytes && wanted == kMaxSectionBytes) {
      wanted = SectionSize(section_.data());
    }
  }
  if (section_.size() >= kSectionHeadBytes && section_.size() >= wanted) {
    // The span points into section_, which is cleared right after, so the handler must copy
    // whatever it keeps.
    on_section(std::span<const uint8_t>(section_.data(), wanted));
    section_.clear();
    gathering_ = false;
  }
  return used;
}

void SectionAssembler::Push(const TsPacketHeader& header, const uint8_t* payload, size_t count,
                            const SectionHandler& on_section) {
  const int counter = header.continuity_counter;
  // With the discontinuity flag set the counter may jump, so neither the repeat test nor the gap
  // test applies.
  if (last_counter_ >= 0 && !header.discontinuity) {
    if (counter == last_counter_) {
      return;  // the same packet again
    }
    // Modulo 16: 0 after 15 is in order.
    if (counter != ((last_counter_ + 1) & 0x0F)) {
      section_.clear();  // a packet went missing in the middle
      gathering_ = false;
    }
  }
  // Noted even for an empty payload, so that the next packet is compared with this one.
  last_counter_ = counter;
  if (count == 0) {
    return;
  }
  if (!header.payload_unit_start) {
    // Without a section under way these bytes are the middle of one whose start was not seen, and
    // they are dropped.
    if (gathering_) {
      Gather(payload, count, on_section);
    }
    return;
  }
  // pointer_field: the bytes before the first new section end the one being gathered.
  const size_t pointer = payload[0];
  // Byte 0 is the pointer itself: with a pointer of 5, bytes 1 to 5 belong to the old section and
  // the new one starts at byte 6. A pointer past the payload makes the whole packet useless.
  if (1 + pointer > count) {
    section_.clear();
    gathering_ = false;
    return;
  }
  if (gathering_) {
    Gather(payload + 1, pointer, on_section);
    // Whatever is still incomplete here is given up, since a new section starts at the pointer and
    // its bytes must not be joined to the old ones.
    section_.clear();
    gathering_ = false;
  }
  for (size_t at = 1 + pointer; at < count && payload[at] != kStuffingByte;) {
    gathering_ = true;
    at += Gather(payload + at, count - at, on_section);
    if (gathering_) {
      break;  // continues in the next packet
    }
  }
}

bool ProgramTables::Take(const TsPacketHeader& header, const uint8_t* packet, size_t available) {
  if (!IsTablePid(header.pid)) {
    return false;
  }
  if (!header.has_payload() || header.scrambling != 0 || header.payload_offset >= available) {
    // Still a table packet though nothing can be read from it; true keeps the caller from scanning
    // it for video.
    return true;
  }
  const uint8_t* payload = packet + header.payload_offset;
  const size_t count = available - header.payload_offset;
  if (header.pid == kPatPid) {
    // OnPatSection may replace assemblers_ while this Push is running. That is why the association
    // table's assembler is a member of its own and not an entry of that map.
    pat_assembler_.Push(header, payload, count,
                        [this](std::span<const uint8_t> s) { OnPatSection(s); });
  } else {
    assemblers_[header.pid].Push(header, payload, count,
                                 [this](std::span<const uint8_t> s) { OnPmtSection(s); });
  }
  return true;
}

// The pointer leads into maps_, and a later Take can rewrite the map behind it.
const PmtSection* ProgramTables::Map(uint16_t program_number) const {
  const auto it = maps_.find(program_number);
  return it == maps_.end() ? nullptr : &it->second;
}

void ProgramTables::OnPatSection(std::span<const uint8_t> section) {
  const std::optional<PatSection> pat = ParsePatSection(section);
  if (!pat || !pat->current) {
    return;
  }
  // The initial 0xFF is no five-bit version, so the first section always enters here. Sections of
  // different versions are never mixed.
  if (pat->version != pat_version_) {
    pat_sections_.clear();
    pat_version_ = pat->version;
  }
  pat_sections_[pat->section_number] = pat->programs;
  RebuildPrograms();
}

void ProgramTables::RebuildPrograms() {
  std::vector<PatEntry> programs;
  // The sections are ordered by number, so the order of the programs does not depend on which
  // section arrived first.
  for (const auto& [number, entries] : pat_sections_) {
    for (const PatEntry& entry : entries) {
      if (entry.program_number != 0) {
        programs.push_back(entry);
      }
    }
  }
  const bool same = programs.size() == programs_.size() &&
                    std::equal(programs.begin(), programs.end(), programs_.begin(),
                               [](const PatEntry& a, const PatEntry& b) {
                                 return a.program_number == b.program_number && a.pid == b.pid;
                               });
  if (same) {
    return;
  }
  programs_ = std::move(programs);
  ++changes_;
  // Gather on the map PIDs now named; keep what is being gathered on those named before.
  std::map<uint16_t, SectionAssembler> assemblers;
  for (const PatEntry& entry : programs_) {
    // PID 0 already has its own assembler, and null packets carry no table.
    if (entry.pid == kPatPid || entry.pid == kNullPid) {
      continue;
    }
    const auto old = assemblers_.find(entry.pid);
    // When two programs share a map PID, emplace keeps the first entry and both maps pass through
    // one assembler.
    assemblers.emplace(entry.pid, old != assemblers_.end() ? old->second : SectionAssembler{});
  }
  assemblers_ = std::move(assemblers);
}

void ProgramTables::OnPmtSection(std::span<const uint8_t> section) {
  std::optional<PmtSection> pmt = ParsePmtSection(section);
  if (!pmt || !pmt->current) {
    return;
  }
  const auto it = maps_.find(pmt->program_number);
  // Tables are repeated throughout a stream; without this test each repeat would raise changes_
  // and make callers choose again.
  if (it != maps_.end() && SameStreams(it->second, *pmt)) {
    it->second.version = pmt->version;
    return;
  }
  // Stored under the number in the section itself, not by PID, so several programs may share a map
  // PID.
  maps_[pmt->program_number] = std::move(*pmt);
  ++changes_;
}

ProgramChoice ChooseProgram(const ProgramTables& tables, bool final, CodecSet followed) {
  using Status = ProgramChoice::Status;
  if (!tables.has_pat()) {
    return {final ? Status::kNoVideo : Status::kWaiting};
  }
  for (const PatEntry& entry : tables.programs()) {
    const PmtSection* map = tables.Map(entry.program_number);
    if (map == nullptr) {
      // A later program must not win just because its map arrived sooner.
      if (!final) {
        return {Status::kWaiting};
      }
      continue;
    }
    const PmtStream video = map->FirstVideoStream(followed);
    if (video.pid != kNoPid) {
      return {Status::kChosen, entry.program_number, video.pid, map->pcr_pid, video.stream_type};
    }
  }
  return {Status::kNoVideo};
}

CodecId FirstOtherCodec(const ProgramTables& tables, CodecSet followed) {
  for (const PatEntry& entry : tables.programs()) {
    if (const PmtSection* map = tables.Map(entry.program_number)) {
      for (const PmtStream& stream : map->streams) {
        const CodecId codec = CodecOfStreamType(stream.stream_type);
        if (codec != CodecId::kNone && !followed.contains(codec)) {
          return codec;
        }
      }
    }
  }
  return CodecId::kNone;
}

CodecId ListedCodec(const ProgramTables& tables, uint16_t pid) {
  for (const PatEntry& entry : tables.programs()) {
    if (const PmtSection* map = tables.Map(entry.program_number)) {
      for (const PmtStream& stream : map->streams) {
        const CodecId codec = CodecOfStreamType(stream.stream_type);
        // A PID listed as private data in one map is still looked for in the maps after it; the
        // first that names a codec decides.
        if (stream.pid == pid && codec != CodecId::kNone) {
          return codec;
        }
      }
    }
  }
  return CodecId::kNone;
}

}  // namespace quadrel
