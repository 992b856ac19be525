// Writes the first inputs of the fuzz targets into DIR/<target>/: the stream fixtures of the
// engine tests (built with StreamBuilder), each with the option bytes its target reads first, a
// few backup files and command lines. scripts/fuzz/run adds the FFmpeg-made samples.
//   fuzz_make_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/AvcBuilder.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/Mp4Builder.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TsBuilder.h"

namespace {

using namespace quadrel::test;

void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Header43() {
  return SequenceHeader(720, 480, 2, 4);
}

std::vector<Bytes> AvcStreams();
std::vector<Bytes> HevcStreams();

// MP4 and QuickTime movies of H.264 and MPEG-2 video in each layout: the movie box last and
// first, 64-bit offsets, fragments of each base, QuickTime's apertures, SPS in the samples.
std::vector<Bytes> Movies() {
  SpsFields hd;
  hd.pic_width_in_mbs_minus1 = 89;
  hd.pic_height_in_map_units_minus1 = 67;
  hd.crop = SpsFields::Crop{0, 0, 0, 4};
  hd.aspect_ratio_idc = 14;
  Mp4Track avc;
  avc.width = 1440;
  avc.height = 1080;
  avc.pasp = {{4, 3}};
  avc.display_width = 1920 * 65536;
  avc.configuration = AvcRecord({SpsNal(hd)});
  for (uint8_t i = 0; i < 5; ++i) {
    avc.samples.push_back(LengthPrefixed({AccessUnitDelimiter(), SpsNal(hd), SliceNal(60, i)}));
  }
  Mp4Track mpeg2;
  mpeg2.entry = "m2v1";
  mpeg2.configuration.clear();
  mpeg2.aperture_width = 1024 * 65536;
  for (uint8_t i = 0; i < 4; ++i) {
    mpeg2.samples.push_back(Concat({SequenceHeader(720, 576, 3, 3), PictureData(50, i)}));
  }
  std::vector<Bytes> movies;
  for (int variant = 0; variant < 6; ++variant) {
    Mp4Layout layout;
    layout.moov_first = variant == 1;
    layout.co64 = variant == 2;
    layout.fragmented = variant >= 3;
    layout.fragment_base = static_cast<FragmentBase>(variant % 3);
    movies.push_back(BuildMp4({avc}, layout).bytes);
  }
  Mp4Layout quicktime;
  quicktime.brand = "qt  ";
  movies.push_back(BuildMp4({mpeg2}, quicktime).bytes);
  return movies;
}

std::vector<Bytes> Streams() {
  std::vector<Bytes> streams;
  // A DVD-like program stream: packs, video with headers (one split between packets), audio
  // with a decoy header, another video stream, zero stuffing and the end code.
  {
    StreamBuilder s;
    s.Pack().Packet(0xE0, Concat({Header43(), PictureData(200)}));
    const Bytes header = Header43();
    s.Pack().Packet(0xE0, Concat({PictureData(50), Bytes(header.begin(), header.begin() + 6)}));
    s.Packet(0xC0, Concat({PictureData(40), header}));
    s.Pack().Packet(0xE0, Concat({Bytes(header.begin() + 6, header.end()), PictureData(90)}));
    s.Packet(0xE1, Concat({header, PictureData(30)}));
    s.Zeros(20).Pack(quadrel::test::PackKind::kMpeg2, 3);
    s.Packet(0xE0, Concat({SequenceHeader(704, 480, 2, 4), PictureData(60), header}));
    s.EndCode();
    streams.push_back(s.bytes());
  }
  // A VideoCD-like program stream: MPEG-1 packs and packets of every header form.
  {
    StreamBuilder s;
    using Stamps = PacketSyntax::Stamps;
    s.Pack(PackKind::kMpeg1)
        .Packet(0xE0, Concat({Header43(), PictureData(120)}),
                PacketSyntax::Mpeg1(Stamps::kPtsDts, 2, true));
    s.Pack(PackKind::kMpeg1).Packet(0xC0, PictureData(80), PacketSyntax::Mpeg1());
    s.Zeros(20);
    s.Pack(PackKind::kMpeg1)
        .Packet(0xE0, Concat({PictureData(10), Header43(), PictureData(10)}),
                PacketSyntax::Mpeg1(Stamps::kNone));
    streams.push_back(s.bytes());
  }
  // A damaged program stream: a pack of a wrong size, a packet running past the end.
  {
    StreamBuilder s;
    s.Pack().Packet(0xE0, Concat({Header43(), PictureData(100)}));
    s.Raw({0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00});
    s.PacketWithLength(0xE0, 4000, Concat({{0x81, 0x80, 0x00}, Header43(), PictureData(50)}));
    streams.push_back(s.bytes());
  }
  // Transport streams: tables, a header split over packets with an audio packet and an
  // adaptation field between, a lost packet, error-flagged and scrambled packets, junk; in 188-
  // and 192-byte packets, and the first cut inside a packet.
  for (const TsFormat format : {TsFormat::kTs188, TsFormat::kM2ts192}) {
    const Bytes header = Header43();
    TsBuilder ts(format);
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x02, 0x100}, {0x03, 0x101}});
    ts.Pes(0x100, Concat({Header43(), PictureData(300)}));
    ts.Packet(0x100, Concat({PictureData(150), Bytes(header.begin(), header.begin() + 6)}));
    ts.Pes(0x101, Concat({header, PictureData(100)}), 0xC0);
    ts.Packet(0x100, Concat({Bytes(header.begin() + 6, header.end()), PictureData(100)}),
              {.pcr = 27000000});
    ts.Packet(0x100, Concat({header, PictureData(20)}), {.transport_error = true});
    ts.Packet(0x100, Concat({header, PictureData(20)}), {.scrambling = 2});
    ts.Packet(0x100, Concat({header, PictureData(20)}), {.counter = 3});
    ts.Raw(Concat({PictureData(40), header}));
    ts.Pes(0x100, Concat({PictureData(30), header, PictureData(400)}));
    streams.push_back(ts.bytes());
    streams.push_back(Bytes(ts.bytes().begin() + 100, ts.bytes().end()));
  }
  // A bare stream with headers of the first's size and of another.
  streams.push_back(
      Concat({Header43(), PictureData(300), SequenceHeader(720, 480, 3, 4), PictureData(100),
              SequenceHeader(352, 240, 2, 4), PictureData(10), Header43()}));
  // H.264: a bare byte stream and a transport stream.
  const std::vector<Bytes> avc = AvcStreams();
  streams.insert(streams.end(), avc.begin(), avc.end());
  // HEVC: the same, and one in an M2TS.
  const std::vector<Bytes> hevc = HevcStreams();
  streams.insert(streams.end(), hevc.begin(), hevc.end());
  return streams;
}

// SPS of many forms: field at every bit of a byte, High profile with scaling lists, cropping,
// Extended_SAR, no aspect info, timing and HRD.
std::vector<SpsFields> AvcSpsVariants() {
  std::vector<SpsFields> variants;
  for (uint32_t offset = 0; offset < 8; ++offset) {
    SpsFields fields;
    fields.aspect_ratio_idc = static_cast<uint8_t>(offset + 1);
    variants.push_back(WithAspectAt(fields, offset));
  }
  SpsFields high;
  high.profile_idc = 100;
  high.scaling_lists = {{1, 2, 3}, {}, {-8}, {}, {}, {}, std::vector<int32_t>(64, 5), {}};
  high.crop = SpsFields::Crop{0, 8, 0, 4};
  high.timing = SpsFields::Timing{1001, 60000};
  high.nal_hrd = SpsFields::Hrd{2, {1000, 4999}};
  variants.push_back(high);
  SpsFields extended;
  extended.aspect_ratio_idc = 255;
  extended.sar_width = 4;
  extended.sar_height = 3;
  variants.push_back(extended);
  SpsFields no_aspect;
  no_aspect.aspect_ratio_idc.reset();
  variants.push_back(no_aspect);
  return variants;
}

std::vector<Bytes> AvcStreams() {
  std::vector<Bytes> units;
  TsBuilder ts;
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x1B, 0x100}});
  for (const SpsFields& fields : AvcSpsVariants()) {
    units.push_back(AccessUnitDelimiter());
    units.push_back(SpsNal(fields));
    units.push_back(SliceNal(200));
    ts.Pes(0x100, AnnexB({AccessUnitDelimiter(), SpsNal(fields), SliceNal(150)}));
  }
  return {AnnexB(units), ts.bytes()};
}

// HEVC SPS of many forms: field at every bit of a byte, sub-layers, a conformance window, scaling
// lists, PCM, predicted reference picture sets, long-term pictures, HRD, Extended_SAR, no aspect
// info, and another layer's.
std::vector<Bytes> HevcSpsUnits() {
  std::vector<Bytes> units;
  for (uint32_t offset = 0; offset < 8; ++offset) {
    HevcSpsFields fields;
    fields.aspect_ratio_idc = static_cast<uint8_t>(offset + 1);
    units.push_back(HevcSpsNal(WithHevcAspectAt(fields, offset)));
  }
  HevcSpsFields rich;
  rich.sps_max_sub_layers_minus1 = 2;
  rich.sub_layers = {{true, true}, {false, true}};
  rich.conformance_window = HevcSpsFields::Window{0, 8, 0, 4};
  rich.scaling_lists = std::vector<HevcSpsFields::ScalingList>{
      {true, 0, 0, std::vector<int32_t>(16, 2)}, {false, 1, 0, {}}};
  rich.pcm = HevcSpsFields::Pcm{};
  rich.short_term_ref_pic_sets = {{{0, 1}, {0}, {}, {}, {}},
                                  {{}, {}, -1, {true, false, true, true}, {true}}};
  rich.long_term_ref_pic_poc_lsb = std::vector<uint32_t>{3, 9};
  rich.timing = HevcSpsFields::Timing{1001, 30000};
  rich.nal_hrd = HevcSpsFields::Hrd{2, {1000, 4999}};
  units.push_back(HevcSpsNal(rich));
  HevcSpsFields extended;
  extended.aspect_ratio_idc = 255;
  extended.sar_width = 4;
  extended.sar_height = 3;
  units.push_back(HevcSpsNal(extended));
  HevcSpsFields no_aspect;
  no_aspect.aspect_ratio_idc.reset();
  units.push_back(HevcSpsNal(no_aspect));
  units.push_back(HevcNal(33, HevcSpsRbsp({}), 1));
  return units;
}

std::vector<Bytes> HevcStreams() {
  std::vector<Bytes> units = {HevcVps()};
  TsBuilder ts(TsFormat::kM2ts192);
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x24, 0x100}});
  for (const Bytes& sps : HevcSpsUnits()) {
    units.push_back(HevcAccessUnitDelimiter());
    units.push_back(sps);
    units.push_back(HevcSliceNal(200));
    ts.Pes(0x100, AnnexB({HevcAccessUnitDelimiter(), sps, HevcSliceNal(150)}));
  }
  return {AnnexB(units), ts.bytes()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (const char* target : {"fuzz_engine", "fuzz_analysis", "fuzz_backup_reader",
                             "fuzz_command_line", "fuzz_sps", "fuzz_hevc_sps", "fuzz_mp4"}) {
    std::filesystem::create_directories(dir / target);
  }
  int n = 0;
  for (const Bytes& stream : Streams()) {
    // Engine: walk, area search (limit 256), header list; target 3 in 1 MiB and 7-byte blocks.
    for (const Bytes& options : {Bytes{0x00, 0x03, 0xFF}, Bytes{0x01, 0x33, 0xFF},
                                 Bytes{0x02, 0x03, 0x10}, Bytes{0x0D, 0x2C, 0x02}}) {
      Write(dir / "fuzz_engine" / ("stream" + std::to_string(n++)), Concat({options, stream}));
    }
    // Analysis: head and tail split in the middle, the tail where it lies.
    Write(dir / "fuzz_analysis" / ("stream" + std::to_string(n++)),
          Concat({{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}, stream}));
  }
  // SPS: each unit alone (its RBSP read bare too) and the bare stream, in pieces of 1, 7 and 184
  // bytes, to targets 0, 1, 14.
  for (const SpsFields& fields : AvcSpsVariants()) {
    Write(dir / "fuzz_sps" / ("sps" + std::to_string(n++)),
          Concat({{0x06, 0x0E}, AnnexB({SpsNal(fields)})}));
    Write(dir / "fuzz_sps" / ("rbsp" + std::to_string(n++)),
          Concat({{0x00, 0x01}, SpsRbsp(fields)}));
  }
  for (const Bytes& options : {Bytes{0x00, 0x00}, Bytes{0x06, 0x01}, Bytes{0xB7, 0x0E}}) {
    Write(dir / "fuzz_sps" / ("stream" + std::to_string(n++)),
          Concat({options, AvcStreams().front()}));
    Write(dir / "fuzz_hevc_sps" / ("stream" + std::to_string(n++)),
          Concat({options, HevcStreams().front()}));
  }
  for (const Bytes& unit : HevcSpsUnits()) {
    Write(dir / "fuzz_hevc_sps" / ("sps" + std::to_string(n++)),
          Concat({{0x06, 0x0E}, AnnexB({unit})}));
    Write(dir / "fuzz_hevc_sps" / ("rbsp" + std::to_string(n++)),
          Concat({{0x00, 0x01}, Bytes(unit.begin() + 2, unit.end())}));
  }
  for (const Bytes& movie : Movies()) {
    Write(dir / "fuzz_mp4" / ("movie" + std::to_string(n++)), movie);
    Write(dir / "fuzz_engine" / ("movie" + std::to_string(n++)),
          Concat({{0x00, 0x03, 0xFF}, movie}));
  }
  const char* backups[] = {
      "36\r\n2063\r\n4111\r\n", "36\n2063\n4111", "51\r\n",
      "36\r\n4294967303\r\n9223372036854775807\r\n", "256\r\n1\r\n", "36\r\n\r\n", "36\r2063\r\n",
      "+1\r\n",
      // Headers of other aspect codes carry their own byte.
      "51\r\n2063\r\n4111 35\r\n6159 19\r\n8207\r\n", "51\n7 51\n9223372036854775807 255",
      "36\r\n123 256\r\n", "36\r\n123  35\r\n", "36\r\n123 35 \r\n", "36 35\r\n7\r\n",
      // H.264: every line with its own byte and the field's bits.
      "14\r\n1010 14 255\r\n2000 200 31\r\n2001 3 224\r\n", "14\r\n1010 14 0\r\n"};
  for (const char* text : backups) {
    Write(dir / "fuzz_backup_reader" / ("backup" + std::to_string(n++)), Text(text));
  }
  const std::string lines[] = {std::string("-o3\0clip.mpg", 12),
                               std::string("-l\0-r\0clip.mpg", 14),
                               std::string("-o12\0-o\0x.mpg\0-l", 16), std::string("clip.mpg", 8)};
  for (const std::string& line : lines) {
    Write(dir / "fuzz_command_line" / ("line" + std::to_string(n++)), Text(line));
  }
  return 0;
}
