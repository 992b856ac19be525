// What the engine tests of the codecs of NAL units (H.264, HEVC) share: streams built of SPS
// units among the other units an encoder writes, bare or in transport packets, with the file
// position of every byte of each SPS, and the backup file a conversion of them writes.
#pragma once

#include <string>
#include <vector>

#include "core/avc/SequenceParameterSet.h"
#include "core/hevc/SequenceParameterSet.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/TsBuilder.h"

namespace quadrel::test {

// A codec's other units, its transport stream type and its SPS reader.
struct NalCodec {
  Bytes delimiter;    // an access unit delimiter
  Bytes picture_set;  // a PPS
  Bytes (*slice)(size_t count, uint8_t seed);
  uint8_t stream_type;  // in a transport stream's map
  Expected<nal::SpsReading, nal::SpsError> (*read)(const nal::SpsUnit& unit);
};

inline NalCodec AvcUnits() {
  return {AccessUnitDelimiter(), {0x68, 0xCE, 0x3C, 0x80}, &SliceNal, 0x1B, &avc::ReadSps};
}
inline NalCodec HevcUnits() {
  return {HevcAccessUnitDelimiter(), HevcPps(), &HevcSliceNal, 0x24, &hevc::ReadSps};
}

inline constexpr uint16_t kNalVideoPid = 0x100;
inline constexpr uint16_t kNalPmtPid = 0x1000;

// A built stream, and where the bytes of each SPS's NAL unit lie in it.
struct Built {
  Bytes bytes;
  std::vector<std::vector<uint64_t>> sps_positions;
};

// A stream of access units, each an access unit delimiter, an SPS, a PPS and a slice.
inline Built AnnexBStream(const NalCodec& codec, const std::vector<Bytes>& sps_units) {
  Built built;
  for (size_t i = 0; i < sps_units.size(); ++i) {
    const Bytes& sps = sps_units[i];
    const Bytes unit = AnnexB({codec.delimiter, sps, codec.picture_set,
                               codec.slice(400 + 37 * i, static_cast<uint8_t>(i + 1))});
    std::vector<uint64_t> positions(sps.size());
    for (size_t j = 0; j < sps.size(); ++j) {
      positions[j] = built.bytes.size() + 4 + codec.delimiter.size() + 4 + j;
    }
    built.sps_positions.push_back(positions);
    built.bytes.insert(built.bytes.end(), unit.begin(), unit.end());
  }
  return built;
}

// The same SPS in a transport stream, each in its own PES packet after filler bytes of some
// length, cut into packets wherever 184 bytes run out: an SPS thus lies across two packets in
// some of them, its field in one or the other or in both.
inline Built TransportStream(const NalCodec& codec, const std::vector<Bytes>& sps_units,
                             size_t filler_base, TsFormat format = TsFormat::kTs188) {
  TsBuilder ts(format);
  ts.Pat({{1, kNalPmtPid}}).Pmt(kNalPmtPid, 1, kNalVideoPid, {{codec.stream_type, kNalVideoPid}});
  Built built;
  for (size_t i = 0; i < sps_units.size(); ++i) {
    const Bytes& sps = sps_units[i];
    const size_t filler = filler_base + i;
    ts.Pes(kNalVideoPid, Concat({Bytes(filler, 0x11), AnnexB({sps}),
                                 AnnexB({codec.slice(300, static_cast<uint8_t>(i + 1))})}));
    std::vector<uint64_t> positions(sps.size());
    for (size_t j = 0; j < sps.size(); ++j) {
      positions[j] = ts.last_es_positions()[filler + 4 + j];
    }
    built.sps_positions.push_back(positions);
  }
  built.bytes = ts.bytes();
  return built;
}

// The SPS reading of unit `i` of `built`.
inline nal::SpsReading ReadBuiltSps(const NalCodec& codec, const Built& built,
                                    const std::vector<Bytes>& sps_units, size_t i) {
  const auto reading = codec.read({sps_units[i], built.sps_positions[i], false});
  EXPECT_TRUE(reading.has_value());
  return reading ? reading.value() : nal::SpsReading{};
}

// The backup file a conversion writes: each changed SPS's field bytes (`changes[i]`) with their
// own former values and masks.
inline std::string BackupOf(const NalCodec& codec, const Built& built,
                            const std::vector<Bytes>& sps_units, const std::vector<bool>& changes) {
  std::string first;
  std::string lines;
  for (size_t i = 0; i < sps_units.size(); ++i) {
    if (!changes[i]) {
      continue;
    }
    const nal::SpsReading reading = ReadBuiltSps(codec, built, sps_units, i);
    for (size_t k = 0; k < reading.field_bytes; ++k) {
      const nal::AspectFieldByte& byte = reading.field[k];
      if (first.empty()) {
        first = std::to_string(byte.value) + "\r\n";
      }
      lines += std::to_string(byte.position) + " " + std::to_string(byte.value) + " " +
               std::to_string(byte.mask) + "\r\n";
    }
  }
  return first + lines;
}

// Whether the two bytes of some SPS's field lie apart (in two transport packets).
inline bool FieldAcrossPackets(const NalCodec& codec, const Built& built,
                               const std::vector<Bytes>& sps_units) {
  for (size_t i = 0; i < sps_units.size(); ++i) {
    const auto reading = codec.read({sps_units[i], built.sps_positions[i], false});
    if (reading && reading->field_bytes == 2 &&
        reading->field[1].position != reading->field[0].position + 1) {
      return true;
    }
  }
  return false;
}

// The first filler length from `from` on at which some SPS has its field's two bytes in two
// packets; 0 when none up to 50 bytes on does.
inline size_t SplitFiller(const NalCodec& codec, const std::vector<Bytes>& sps_units,
                          size_t from = 120) {
  for (size_t filler = from; filler < from + 50; ++filler) {
    if (FieldAcrossPackets(codec, TransportStream(codec, sps_units, filler), sps_units)) {
      return filler;
    }
  }
  return 0;
}

}  // namespace quadrel::test
