// The program tables of a transport stream: sections gathered from the packets of one PID, the
// program association table (PID 0: program number -> PID of its program map) and the program
// maps (each program's PCR PID and elementary streams with their stream types).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/container/TsPacket.h"
#include "core/media/Codec.h"

namespace quadrel {

inline constexpr uint8_t kStreamTypeMpeg1Video = 0x01;
inline constexpr uint8_t kStreamTypeMpeg2Video = 0x02;
inline constexpr uint8_t kStreamTypeMpeg4Video = 0x10;
inline constexpr uint8_t kStreamTypeAvcVideo = 0x1B;  // H.264
inline constexpr uint8_t kStreamTypeMvcVideo = 0x20;  // an H.264 MVC sub-bitstream
inline constexpr uint8_t kStreamTypeHevcVideo = 0x24;
inline constexpr uint8_t kStreamTypeVvcVideo = 0x33;
inline constexpr uint8_t kStreamTypeAvsVideo = 0x42;
inline constexpr uint8_t kStreamTypeVc1Video = 0xEA;

// The video codec a stream type names; kNone for a type that names no video.
CodecId CodecOfStreamType(uint8_t stream_type);

struct PatEntry {
  uint16_t program_number = 0;  // 0: the network PID, not a program
  uint16_t pid = 0;
};

struct PatSection {
  uint8_t version = 0;
  bool current = true;  // current_next_indicator
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
  std::vector<PatEntry> programs;  // in the order of the section
};

struct PmtStream {
  uint8_t stream_type = 0;
  uint16_t pid = 0;
};

struct PmtSection {
  uint16_t program_number = 0;
  uint8_t version = 0;
  bool current = true;
  uint16_t pcr_pid = kNullPid;
  std::vector<PmtStream> streams;  // in the order of the section

  // The first elementary stream of video in `followed`, or one with kNoPid.
  PmtStream FirstVideoStream(CodecSet followed) const;
};

// A whole section (table id to CRC): nullopt unless it is a section of that table with the
// syntax bit set, a length that fits, and a correct CRC.
std::optional<PatSection> ParsePatSection(std::span<const uint8_t> section);
std::optional<PmtSection> ParsePmtSection(std::span<const uint8_t> section);

// Gathers the sections carried by the packets of one PID, across packets and several in one.
class SectionAssembler {
public:
  using SectionHandler = std::function<void(std::span<const uint8_t>)>;

  // The payload of the PID's next packet (not error-flagged, not scrambled). Calls `on_section`
  // with each section completed by it. A continuity gap drops the section being gathered; a
  // repeated packet is ignored.
  void Push(const TsPacketHeader& header, const uint8_t* payload, size_t count,
            const SectionHandler& on_section);
  // Forgets what was gathered (the packets before are no longer known to join).
  void Reset();

private:
  // Appends to the section being gathered; returns the bytes used.
  size_t Gather(const uint8_t* bytes, size_t count, const SectionHandler& on_section);

  std::vector<uint8_t> section_;
  bool gathering_ = false;
  int last_counter_ = -1;
};

// What the tables say so far. Fed with every packet a walk reads (not error-flagged); it looks
// only at PID 0 and at the program-map PIDs the association table names.
class ProgramTables {
public:
  // True when the packet belongs to a table PID (and was taken in).
  bool Take(const TsPacketHeader& header, const uint8_t* packet, size_t available);
  // Whether `pid` carries the association table or a program map.
  bool IsTablePid(uint16_t pid) const {
    return pid == kPatPid || assemblers_.find(pid) != assemblers_.end();
  }

  bool has_pat() const { return !programs_.empty(); }
  // The programs of the association table, in its order (the network PID left out).
  const std::vector<PatEntry>& programs() const { return programs_; }
  // The latest map of a program, or nullptr when none has been seen.
  const PmtSection* Map(uint16_t program_number) const;
  // Counts every change of the association table or of a program map.
  uint32_t changes() const { return changes_; }

private:
  void OnPatSection(std::span<const uint8_t> section);
  void OnPmtSection(std::span<const uint8_t> section);
  void RebuildPrograms();

  SectionAssembler pat_assembler_;
  std::map<uint16_t, SectionAssembler> assemblers_;  // by program-map PID
  uint8_t pat_version_ = 0xFF;
  std::map<uint8_t, std::vector<PatEntry>> pat_sections_;  // by section number
  std::vector<PatEntry> programs_;
  std::map<uint16_t, PmtSection> maps_;  // by program number
  uint32_t changes_ = 0;
};

// The program whose video a walk follows, chosen from the tables: the association table's first
// program whose map lists video of a codec in the followed set.
struct ProgramChoice {
  enum class Status { kChosen, kWaiting, kNoVideo } status = Status::kWaiting;
  uint16_t program_number = 0;
  uint16_t video_pid = kNoPid;
  uint16_t pcr_pid = kNoPid;
  uint8_t stream_type = 0;  // of the video chosen
};
// kWaiting while an earlier program's map has not been seen, unless `final` (no more packets
// will come): then the programs whose maps are missing are passed over. kNoVideo when every
// program's map is known (or `final`) and none lists such video, and also without any table.
ProgramChoice ChooseProgram(const ProgramTables& tables, bool final, CodecSet followed);

// The codec of the first video the programs' maps list that is not in `followed`, in the
// association table's order; kNone when they list none.
CodecId FirstOtherCodec(const ProgramTables& tables, CodecSet followed);

// The video codec the programs' maps name for `pid` (by its stream type), in the association
// table's order; kNone when no map lists it, or lists it as no video (private data, say).
CodecId ListedCodec(const ProgramTables& tables, uint16_t pid);

}  // namespace quadrel
