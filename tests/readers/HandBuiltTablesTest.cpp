// Each reader on a tiny recording written byte by byte from its layout, independent of the sample writer.
// The index table each must produce (index, offset, size, time, key) is written beside the bytes, in the
// manner of FFmpeg's framecrc tests. Every file ends exactly with its last frame.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

class Bytes {
 public:
  Bytes& Str(const char* s, size_t n) { return Append(reinterpret_cast<const uint8_t*>(s), n); }
  Bytes& Str(const char* s) { return Str(s, std::strlen(s)); }
  Bytes& Hex(const char* text) {
    std::istringstream in(text);
    unsigned value;
    while (in >> std::hex >> value) v.push_back(uint8_t(value));
    return *this;
  }
  Bytes& U16LE(uint16_t x) { return Put(2, [&](uint8_t* p) { bytes::PutU16LE(p, x); }); }
  Bytes& U16BE(uint16_t x) { return Put(2, [&](uint8_t* p) { bytes::PutU16BE(p, x); }); }
  Bytes& U32LE(uint32_t x) { return Put(4, [&](uint8_t* p) { bytes::PutU32LE(p, x); }); }
  Bytes& U32BE(uint32_t x) { return Put(4, [&](uint8_t* p) { bytes::PutU32BE(p, x); }); }
  Bytes& Fill(size_t n, uint8_t value = 0) {
    v.insert(v.end(), n, value);
    return *this;
  }
  Bytes& ZerosTo(size_t offset) { return Fill(offset - v.size()); }
  std::vector<uint8_t> v;

 private:
  Bytes& Append(const uint8_t* p, size_t n) {
    v.insert(v.end(), p, p + n);
    return *this;
  }
  template <typename F>
  Bytes& Put(size_t n, F write) {
    v.resize(v.size() + n);
    write(v.data() + v.size() - n);
    return *this;
  }
};

struct Table {
  int formatId;
  std::vector<uint8_t> file;
  const char* expected;  // one line per frame: index, offset, size, time, key
  int width, height;
  std::string variant = "";  // tells two tables of one format apart in the test name
};

std::vector<Table> Tables() {
  std::vector<Table> t;
  // FormatId 1: start time 100 = the first frame's time; 00 00 01 00 marks key frames.
  t.push_back({1, Bytes()
                      .U32LE(1).U32LE(100).U16LE(352).U16LE(288)
                      .U32LE(4).U32LE(0).U32LE(100).Hex("00 00 01 00").Hex("00 00 01 B0")
                      .U32LE(2).U32LE(0).U32LE(140).Hex("00 00 01 B6").Hex("AA BB")
                      .U32LE(3).U32LE(0).U32LE(180).Hex("00 00 01 00").Hex("CC DD EE").v,
               "0, 28, 4, 100, 1\n1, 48, 2, 140, 0\n2, 66, 3, 180, 1\n", 352, 288});
  // FormatId 3: big-endian headers, kind byte at 7.
  t.push_back({3, Bytes()
                      .Str("NDPT").Hex("00 00 00 00").U32BE(3).U16BE(352).U16BE(288).Fill(4).U32BE(500).Hex("11 22 33")
                      .Str("NDPT").Hex("00 00 00 02").U32BE(2).U16BE(352).U16BE(288).Fill(4).U32BE(540).Hex("44 55").v,
               "0, 24, 3, 500, 1\n1, 51, 2, 540, 0\n", 352, 288});
  // FormatId 4: lengths include the 8-byte header; kind 2 is stepped over.
  t.push_back({4, Bytes()
                      .Str("RT4", 4).ZerosTo(28).U32LE(32)
                      .Hex("00 00 00 00").U32LE(11).Hex("00 00 01")
                      .Hex("00 00 00 02").U32LE(10).Hex("F0 F1")
                      .Hex("00 00 00 01").U32LE(12).Hex("00 00 01 B6").v,
               "0, 40, 3, 0, 1\n1, 61, 4, 40, 0\n", 0, 0});
  // FormatId 5: the delta frame before the first key frame is dropped.
  auto header5 = [](Bytes& b, uint16_t kind, uint32_t size, uint32_t time) {
    b.U32LE(0xCAD3B6A6).U16LE(kind).Fill(2).U32LE(size).U32LE(time).Fill(6).U16LE(352).U16LE(288).Fill(10);
  };
  {
    Bytes b;
    b.U32LE(0xCAD3B6A6).Fill(12).U16LE(352).U16LE(288).Fill(4);
    header5(b, 1, 2, 10);
    b.Hex("01 02");
    header5(b, 0, 3, 20);
    b.Hex("03 04 05");
    header5(b, 1, 1, 30);
    b.Hex("06");
    t.push_back({5, b.v, "0, 98, 3, 20, 1\n1, 137, 1, 30, 0\n", 352, 288});
  }
  // FormatId 6: a kind-3 marker record of 24 bytes whose size field means
  // nothing; a zero time stays zero.
  t.push_back({6, Bytes()
                      .Str("HZQZ").Fill(12).U16LE(352).U16LE(288).Fill(4)
                      .Str("HZQZ").U16LE(0).Fill(2).U32LE(2).U32LE(7).Fill(4).Hex("0A 0B")
                      .Str("HZQZ").U16LE(3).Fill(2).U32LE(0xFFFFFFFF).U32LE(8).Fill(4).Fill(4, 0x33)
                      .Str("HZQZ").U16LE(1).Fill(2).U32LE(1).U32LE(0).Fill(4).Hex("0C").v,
               "0, 44, 2, 7, 1\n1, 90, 1, 0, 0\n", 352, 288});
  // FormatId 7: a sound packet (stream 1) and a 20-byte block of junk between
  // the video packets.
  t.push_back({7, Bytes()
                      .Str("BVT2").Fill(8).Str("E1.0")
                      .U32LE(0x09D709D7).Fill(2).U16LE(0).U32LE(5).Fill(4).U16LE(352).U16LE(288).Hex("00 00 01 00 77")
                      .U32LE(0x09D709D7).Fill(2).U16LE(1).U32LE(3).Fill(8).Hex("51 52 53")
                      .Fill(20, 0xEE)
                      .U32LE(0x09D709D7).Fill(2).U16LE(0).U32LE(4).Fill(4).U16LE(352).U16LE(288).Hex("00 00 01 B6").v,
               "0, 36, 5, 0, 1\n1, 104, 4, 40, 0\n", 352, 288});
  // FormatId 11: fields at odd offsets.
  t.push_back({11, Bytes()
                       .Hex("00 00 01 C6").Str("ABCD").Fill(7).U16LE(352).U16LE(288)
                       .Hex("00 00 01 C7").Hex("01").Fill(4).U32LE(1000).Fill(1).U32LE(2).Hex("21 22")
                       .Hex("00 00 01 C7").Hex("02").Fill(4).U32LE(1040).Fill(1).U32LE(3).Hex("23 24 25").v,
                "0, 37, 2, 1000, 1\n1, 57, 3, 1040, 0\n", 352, 288});
  // FormatId 13: 16-bit lengths include the header; kind 2 is stepped over.
  t.push_back({13, Bytes()
                       .U32LE(0x189).U16LE(27).Fill(1).Hex("01").Fill(4).U32LE(5).U16LE(352).U16LE(288).Fill(4).Hex("31 32 33")
                       .U32LE(0x189).U16LE(26).Fill(1).Hex("02").Fill(4).U32LE(6).Fill(8).Hex("34 35")
                       .U32LE(0x189).U16LE(25).Fill(1).Hex("03").Fill(4).U32LE(45).Fill(8).Hex("36").v,
                "0, 24, 3, 5, 1\n1, 77, 1, 45, 0\n", 352, 288});
  // FormatId 14: a three-packet recording, the last packet a skipped kind.
  t.push_back({14, Bytes()
                       .Hex("00 00 01 C6").Fill(8)
                       .Hex("00 00 01 C7").Fill(4).Hex("01").Fill(10).U32LE(2).Fill(1).Hex("41 42")
                       .Hex("00 00 01 C7").Fill(4).Hex("09").Fill(10).U32LE(3).Fill(1).Hex("43 44 45")
                       .Hex("00 00 01 C7").Fill(4).Hex("02").Fill(10).U32LE(1).Fill(1).Hex("46").v,
                "0, 36, 2, 0, 1\n1, 62, 3, 40, 0\n", 0, 0});
  // FormatId 15, long variant: 8 bytes of header extension before each frame.
  t.push_back({15, Bytes()
                       .Str("HVXI").U32LE(32).Fill(24)
                       .Hex("00 00 01 89").U16LE(13).Fill(1).Hex("01").Fill(4).U32LE(77).Fill(8).Hex("00 00 01 B0 01")
                       .Hex("00 00 01 89").U16LE(12).Fill(1).Hex("03").Fill(4).U32LE(117).Fill(8).Hex("00 00 01 B6").v,
                "0, 56, 5, 77, 1\n1, 85, 4, 117, 0\n", 0, 0, "Long"});
  // FormatId 15, short variant without a file header.
  t.push_back({15, Bytes()
                       .Hex("00 00 01 89").U16LE(5).Fill(1).Hex("01").Fill(4).U32LE(0).Hex("00 00 01 B0 01")
                       .Hex("00 00 01 89").U16LE(4).Fill(1).Hex("03").Fill(4).U32LE(40).Hex("00 00 01 B6").v,
                "0, 16, 5, 0, 1\n1, 37, 4, 40, 0\n", 0, 0, "ShortHeaderless"});
  // FormatId 16: no offset named, so the first packet is at 416; big-endian
  // sizes; 8 bytes of junk before the second packet.
  t.push_back({16, Bytes()
                       .ZerosTo(416)
                       .U32LE(0x55AAAA55).Fill(9).Hex("00").U16BE(3).Hex("61 62 63")
                       .Fill(8, 0xEE)
                       .U32LE(0x55AAAA55).Fill(9).Hex("01").U16BE(256).Fill(256, 0x64).v,
                "0, 432, 3, 0, 1\n1, 459, 256, 40, 0\n", 704, 288});
  // FormatId 18: the first frame is found after 8 bytes at the start of the
  // frame area; a frame of an unknown kind is stepped over.
  t.push_back({18, Bytes()
                       .Str("mpxh").U32LE(0x12345678).ZerosTo(0xFFFC).U32LE(0xAA550000)
                       .Fill(8)
                       .Str("nwjkNWJK").U32LE(3).Str("P").Fill(7).Hex("71 72 73")
                       .Str("nwjkNWJK").U32LE(2).Str("X").Fill(7).Hex("74 75")
                       .Str("nwjkNWJK").U32LE(1).Str("a").Fill(7).Hex("76").v,
                "0, 65564, 3, 0, 1\n1, 65609, 1, 40, 0\n", 0, 0});
  // FormatId 19: trailing extra data after a frame; a skipped kind.
  t.push_back({19, Bytes()
                       .Str("F0HG").Fill(12).U32LE(128).ZerosTo(80).U32LE(352).U32LE(288).ZerosTo(128)
                       .U32LE(0x12346587).U32LE(4).U32LE(9).U16LE(2).U16LE(0x0101).Hex("00 00 00 01").Hex("E1 E2")
                       .U32LE(0x12346587).U32LE(1).U32LE(29).U16LE(0).U16LE(0x0202).Hex("E3")
                       .U32LE(0x12346587).U32LE(2).U32LE(49).U16LE(0).U16LE(0).Hex("E4 E5").v,
                "0, 144, 4, 9, 1\n1, 183, 2, 49, 0\n", 352, 288});
  return t;
}

std::string Dump(quorbel::FileReader& reader) {
  std::string out;
  for (uint32_t i = 0; i < reader.TotalFrames(); ++i) {
    const quorbel::IndexEntry e = reader.Entry(i);
    out += std::to_string(i) + ", " + std::to_string(e.offset) + ", " + std::to_string(e.size) + ", " +
           std::to_string(e.time) + ", " + (e.framesSinceKey == 0 ? "1" : "0") + "\n";
  }
  return out;
}

void PrintTo(const Table& t, std::ostream* os) { *os << "FormatId " << t.formatId << " " << t.variant; }

class HandBuiltTable : public ::testing::TestWithParam<Table> {};

TEST_P(HandBuiltTable, ReaderProducesTheTable) {
  const Table& t = GetParam();
  TempDir dir;
  const std::string path = dir.File("table.bin");
  WriteBytes(path, t.file);
  auto reader = OpenIndexed(t.formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(Dump(*reader), t.expected);
  EXPECT_EQ(reader->Width(), t.width);
  EXPECT_EQ(reader->Height(), t.height);
  EXPECT_EQ(reader->CodecKindOf(), t.formatId == 19 ? quorbel::kCodecH264 : quorbel::kCodecMpeg4Xvid);
  // The frames read back are the bytes at the offsets.
  const std::vector<ReadFrame> read = ReadAll(*reader);
  ASSERT_EQ(read.size(), reader->TotalFrames());
  for (uint32_t i = 0; i < read.size(); ++i) {
    const quorbel::IndexEntry e = reader->Entry(i);
    EXPECT_EQ(read[i].adler32, samplegen::Adler32(&t.file[e.offset], e.size)) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, HandBuiltTable, ::testing::ValuesIn(Tables()),
                         [](const ::testing::TestParamInfo<Table>& info) {
                           return "FormatId" + std::to_string(info.param.formatId) + info.param.variant;
                         });

}  // namespace
