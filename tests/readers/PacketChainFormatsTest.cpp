// Packet-chain and frame-table readers (8, 9, 17, 26, 32): variants, damaged tables and chains, cuts and junk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

// A recording of the family with the options a case names.
struct ChainCase {
  std::string name;
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; }

std::vector<ChainCase> EveryLayout() {
  return {{"FormatId8", 8, {}},   {"FormatId9", 9, {}},   {"FormatId17", 17, {}},
          {"FormatId17Aligned", 17, [](auto& o) { o.alignedFrames = true; }},
          {"FormatId26", 26, {}}, {"FormatId32", 32, {}}};
}

samplegen::WrittenRecording Write(const ChainCase& c, samplegen::RecordingOptions o, const std::string& path) {
  if (c.tweak) c.tweak(o);
  samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
  EXPECT_TRUE(w.ok()) << w.error;
  return w;
}

int32_t ProbeOpening(const std::string& path) {
  platform::File file;
  if (!file.OpenRead(path)) return 0;
  quorbel::FileProbeSource source(file);
  return quorbel::CreateReader(source, 0).formatId;
}

// Every offset of the file but those well inside a frame's bytes: file and
// frame headers, packets, skipped records, tables, and the edges of frames.
std::vector<size_t> HeaderOffsets(const samplegen::WrittenRecording& written, const std::vector<uint8_t>& bytes) {
  std::vector<bool> inside(bytes.size(), false);
  auto markInside = [&](uint64_t from, uint64_t to) {
    for (uint64_t p = from + 2; p + 2 < to; ++p) inside[p] = true;
  };
  for (const auto& f : written.index) {
    if (f.readSize == 0) {
      markInside(f.offset, f.offset + f.size);
      continue;
    }
    // 12-byte packets joined into the frame (FormatId 32): their payloads.
    for (uint64_t p = f.offset; p + 12 <= f.offset + f.size; p += 12 + bytes::U32LE(&bytes[p + 8]))
      markInside(p + 12, p + 12 + bytes::U32LE(&bytes[p + 8]));
  }
  std::vector<size_t> offsets;
  for (size_t p = 0; p < inside.size(); ++p)
    if (!inside[p]) offsets.push_back(p);
  return offsets;
}

class ChainLayout : public ::testing::TestWithParam<ChainCase> {
 protected:
  TempDir dir_;
};

}  // namespace

// Sound records between frames and delta frames before the first key frame:
// the probe still knows the file, the index holds every frame from the key
// frame on, times 40 ms apart.
TEST_P(ChainLayout, SkippedRecordsAndLeadingDeltaFrames) {
  const ChainCase& c = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(c.formatId, 30);
  o.leadingDeltaFrames = 3;
  const samplegen::WrittenRecording written = Write(c, o, path);
  ASSERT_EQ(written.index.size(), 30u);
  EXPECT_EQ(ProbeOpening(path), c.formatId);
  auto reader = OpenIndexed(c.formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), quorbel::kCodecMpeg4Xvid);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
  ExpectIndex(*reader, written.index);
  EXPECT_EQ(reader->Entry(0).time, 0u);
  EXPECT_EQ(reader->Duration(), 29u * 40u);
  EXPECT_FLOAT_EQ(reader->FrameRate(), 25.0f);
  EXPECT_EQ(reader->SkippedBytes(), 0u);
}

// Cut at every header offset: the file is refused with error 2, or opens with frames
// that are whole in the cut file, the first of them in order; every entry
// reads back. Chains keep every frame that is whole before the cut.
TEST_P(ChainLayout, CutAtEveryHeaderOffsetOpensOrFailsCleanly) {
  const ChainCase& c = GetParam();
  const std::string whole = dir_.File("whole.bin");
  samplegen::RecordingOptions o = Options(c.formatId, 4);
  o.width = 48;
  o.height = 32;
  o.gop = 3;
  const samplegen::WrittenRecording written = Write(c, o, whole);
  const std::vector<uint8_t> bytes = ReadBytes(whole);
  const bool table = c.formatId == 8 || c.formatId == 9;
  int opened = 0;
  for (size_t cut : HeaderOffsets(written, bytes)) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string path = dir_.File("cut.bin");
    WriteBytes(path, bytes.data(), cut);
    int32_t error = 0;
    auto reader = OpenIndexed(c.formatId, path, &error);
    if (!reader) {
      ASSERT_EQ(error, quorbel::kReaderHeaderRejected);
      continue;
    }
    ++opened;
    std::vector<samplegen::WrittenFrame> whole;
    for (const auto& f : written.index)
      if (f.offset + f.size <= cut) whole.push_back(f);
    if (table) whole.resize(std::min<size_t>(whole.size(), reader->TotalFrames()));
    ExpectIndex(*reader, whole);
  }
  EXPECT_GT(opened, 0);
}

// Junk over every header: four bytes of 0xEE at each header offset. The file opens
// or is refused cleanly; every entry lies inside the file and reads back.
TEST_P(ChainLayout, JunkOverEveryHeaderNeverLeadsOutsideTheFile) {
  const ChainCase& c = GetParam();
  const std::string good = dir_.File("good.bin");
  samplegen::RecordingOptions o = Options(c.formatId, 4);
  o.width = 48;
  o.height = 32;
  o.gop = 3;
  const samplegen::WrittenRecording written = Write(c, o, good);
  const std::vector<uint8_t> bytes = ReadBytes(good);
  for (size_t at : HeaderOffsets(written, bytes)) {
    if (at + 4 > bytes.size()) break;
    SCOPED_TRACE("junk at " + std::to_string(at));
    std::vector<uint8_t> bad = bytes;
    std::memset(&bad[at], 0xEE, 4);
    const std::string path = dir_.File("bad.bin");
    WriteBytes(path, bad);
    int32_t error = 0;
    auto reader = OpenIndexed(c.formatId, path, &error);
    if (!reader) {
      ASSERT_EQ(error, quorbel::kReaderHeaderRejected);
      continue;
    }
    const uint32_t total = reader->TotalFrames();
    for (uint32_t i = 0; i < total; ++i) {
      const quorbel::IndexEntry e = reader->Entry(i);
      ASSERT_LE(uint64_t(e.offset) + e.size, bad.size()) << "entry " << i;
    }
    ASSERT_EQ(ReadAll(*reader).size(), total);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ChainLayout, ::testing::ValuesIn(EveryLayout()), CaseName);

namespace {

// Bytes appended in file order.
class Bytes {
 public:
  Bytes& Str(const char* s, size_t n) {
    v.insert(v.end(), s, s + n);
    return *this;
  }
  Bytes& U8(uint8_t x) { return v.push_back(x), *this; }
  Bytes& U32(uint32_t x) {
    v.resize(v.size() + 4);
    bytes::PutU32LE(&v[v.size() - 4], x);
    return *this;
  }
  Bytes& Fill(size_t n, uint8_t value = 0) { return v.insert(v.end(), n, value), *this; }
  Bytes& ZerosTo(size_t offset) { return Fill(offset - v.size()); }
  // A picture of n bytes: a start code 00 00 01 code, then bytes counting up.
  Bytes& Picture(uint8_t code, size_t n) {
    Str("\0\0\1", 3).U8(code);
    for (size_t i = 4; i < n; ++i) U8(uint8_t(0x40 + i));
    return *this;
  }
  size_t Size() const { return v.size(); }
  std::vector<uint8_t> v;
};

struct Table {
  std::string name;
  int formatId;
  std::vector<uint8_t> file;
  const char* expected;  // one line per frame: index, offset, size, time, key
  uint64_t skipped = 0;  // bytes the index counts as damage
  uint64_t firstSkipped = 0;
};
void PrintTo(const Table& t, std::ostream* os) { *os << t.name; }

// FormatId 8 around a table: three frames (key 20 bytes at 72, delta 8 at 92,
// delta 8 at 100), a sound block of 4 at 108; records in the order given.
std::vector<uint8_t> Format8(const std::function<void(Bytes&)>& records) {
  Bytes b;
  b.Fill(4).U32(6).Fill(28).U32(24 + 40).Fill(8);       // file header: data area of 64 bytes
  b.Str("XVID", 4).Fill(4).U32(176).U32(144).Fill(8);  // stream record
  b.Picture(0x00, 20).Picture(0xB6, 8).Picture(0xB6, 8).Fill(4, 0x55);
  records(b);
  return b.v;
}
void Record8(Bytes& b, char kind, uint32_t clock, uint32_t size, uint32_t offset) {
  b.U8(uint8_t(kind)).Fill(7).U32(clock).Fill(4).U32(size).U32(offset);
}

// FormatId 9: an F3 record chunk of 70 bytes at 88, pictures of 10 bytes at
// 158, 168, 178; the table at 188 with the words given.
std::vector<uint8_t> Format9(const std::vector<uint32_t>& offsets, uint32_t words = 0) {
  Bytes b;
  b.Str("IVGT", 4).ZerosTo(80).U32(words ? words : uint32_t(offsets.size() + 2)).U32(188);
  b.Str("\0\0\1\xF3", 4).Fill(4).U32(352).U32(288).Fill(16).Fill(38, 0x11);
  b.Picture(0xB6, 10).Picture(0xB6, 10).Picture(0xB6, 10);
  b.Str("PFTB", 4).U32(188);
  for (uint32_t o : offsets) b.U32(o);
  return b.v;
}

// FormatId 26 packets: kind at 0, payload size at 8.
Bytes& Packet26(Bytes& b, uint8_t kind, uint32_t size, uint8_t code) {
  b.U8(kind).Fill(7).U32(size).Fill(16);
  if (size) b.Picture(code, size);
  return b;
}

// FormatId 32 packets: marker at 0, payload length at 8.
Bytes& Packet32(Bytes& b, uint32_t marker, uint32_t size) {
  b.U32(marker).Fill(4).U32(size);
  for (uint32_t i = 0; i < size; ++i) b.U8(uint8_t(0x30 + i % 7));
  return b;
}

std::vector<Table> Tables() {
  std::vector<Table> t;
  // FormatId 8: clocks count from the key frame's; a sound record is passed over.
  t.push_back({"Format8Intact", 8, Format8([](Bytes& b) {
                 Record8(b, 'I', 5000, 20, 24);
                 Record8(b, 'P', 5040, 8, 44);
                 Record8(b, 'A', 5060, 4, 60);
                 Record8(b, 'P', 5080, 8, 52);
               }),
               "0, 72, 20, 0, 1\n1, 92, 8, 40, 0\n2, 100, 8, 80, 0\n"});
  // Entries past the end of the file, into the table, back into the file
  // header, and of size 0 are damage; the frames around them stay.
  t.push_back({"Format8DamagedEntries", 8, Format8([](Bytes& b) {
                 Record8(b, 'I', 5000, 20, 24);
                 Record8(b, 'P', 5010, 8, 0x7FFFFFF0);  // past the end
                 Record8(b, 'P', 5020, 40, 44);         // runs into the table
                 Record8(b, 'P', 5030, 8, 0);           // the file header
                 Record8(b, 'P', 5040, 0, 44);          // size 0
                 Record8(b, 'P', 5080, 8, 52);
               }),
               "0, 72, 20, 0, 1\n1, 100, 8, 80, 0\n", 4 * 24, 136});
  // FormatId 9: the picture after the F3 record starts 38 bytes early.
  t.push_back({"Format9Intact", 9, Format9({88, 158, 168, 178}),
               "0, 120, 48, 0, 1\n1, 168, 10, 40, 0\n2, 178, 10, 80, 0\n"});
  // An offset past the table is damage and leaves the chunk before it
  // reaching past the table; an offset going back makes the chunk before it
  // negative (the chunk it names, inside the key record, is no picture).
  t.push_back({"Format9PastTheEnd", 9, Format9({88, 158, 168, 5000, 178}),
               "0, 120, 48, 0, 1\n1, 178, 10, 40, 0\n", 8, 188 + 16});
  t.push_back({"Format9Backwards", 9, Format9({88, 158, 168, 100, 178}),
               "0, 120, 48, 0, 1\n1, 178, 10, 40, 0\n", 4, 188 + 16});
  // A table that names more words than the file holds: the offsets present
  // are read, and the last of them, whose end is cut off, is left out.
  t.push_back({"Format9TableCutShort", 9, Format9({88, 158, 168, 178}, 40),
               "0, 120, 48, 0, 1\n1, 168, 10, 40, 0\n"});
  {
    // FormatId 17, aligned: a frame of 100 payload bytes takes 128; a zero
    // header at 0x1FF00 sends the scan to 0x20000.
    Bytes b;
    b.Str("\0\0\1\x1E", 4).U32(100).Fill(4).Picture(0x00, 100).ZerosTo(128);
    b.Str("\0\0\1\x1B", 4).U32(20).Fill(4).Picture(0xB6, 20);
    b.Str("\0\0\1\x0A", 4).U32(0x1FF00 - 160 - 12).Fill(4).Fill(0x1FF00 - 160 - 12, 0x55);
    b.ZerosTo(0x20000).Str("\0\0\1\x1B", 4).U32(4).Fill(4).Picture(0xB6, 4);
    t.push_back({"Format17AlignedFill", 17, b.v, "0, 12, 100, 0, 1\n1, 140, 20, 40, 0\n2, 131084, 4, 80, 0\n"});
  }
  {
    // FormatId 17, compact: a record whose size runs past the end of the
    // file stalls nothing; the next good header is found again.
    Bytes b;
    b.Fill(5, 0x77).Str("\0\0\1\x0E", 4).U32(16).Fill(4).Picture(0x00, 16);
    b.Str("\0\0\1\x0A", 4).U32(0xFFFFFFF0).Fill(4);
    b.Str("\0\0\1\x0B", 4).U32(8).Fill(4).Picture(0xB6, 8);
    t.push_back({"Format17SizePastTheEnd", 17, b.v, "0, 17, 16, 0, 1\n1, 57, 8, 40, 0\n", 12, 33});
  }
  {
    // FormatId 26: a video packet of size 0 (at 116) and a sound packet
    // above 0xFFFF bytes (at 216, its payload missing) are damage; the
    // packets after them are found again.
    Bytes b;
    Packet26(b, 0, 16, 0x00);
    for (int i = 0; i < 2; ++i) Packet26(b, 1, 8, 0xB6);
    Packet26(b, 1, 0, 0xB6);
    for (int i = 0; i < 2; ++i) Packet26(b, 1, 8, 0xB6);
    b.U8(2).Fill(7).U32(0x10000).Fill(16);
    for (int i = 0; i < 2; ++i) Packet26(b, 1, 8, 0xB6);
    t.push_back({"Format26ZeroSizeAndHugeSound", 26, b.v,
                 "0, 28, 16, 0, 1\n1, 72, 8, 40, 0\n2, 108, 8, 80, 0\n3, 172, 8, 120, 0\n4, 208, 8, 160, 0\n"
                 "5, 272, 8, 200, 0\n6, 308, 8, 240, 0\n",
                 56, 116});
  }
  {
    // FormatId 32: a key frame of packets of 500, 500 and 200 bytes is
    // indexed as 1236 bytes (read back as 1200); a run never ended by its
    // frame-end packet is not a frame.
    Bytes b;
    Packet32(b, 0x0000FFFF, 500);
    Packet32(b, 0, 500);
    Packet32(b, 0x00010000, 200);
    for (int i = 0; i < 10; ++i) Packet32(b, 0x00010000, 6);
    Packet32(b, 0, 30);
    Packet32(b, 0, 30);
    t.push_back({"Format32JoinedPackets", 32, b.v,
                 "0, 0, 1236, 0, 1\n1, 1236, 18, 40, 0\n2, 1254, 18, 80, 0\n3, 1272, 18, 120, 0\n"
                 "4, 1290, 18, 160, 0\n5, 1308, 18, 200, 0\n6, 1326, 18, 240, 0\n7, 1344, 18, 280, 0\n"
                 "8, 1362, 18, 320, 0\n9, 1380, 18, 360, 0\n10, 1398, 18, 400, 0\n"});
  }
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

class ChainTable : public ::testing::TestWithParam<Table> {};

}  // namespace

TEST_P(ChainTable, ReaderProducesTheTable) {
  const Table& t = GetParam();
  TempDir dir;
  const std::string path = dir.File("table.bin");
  WriteBytes(path, t.file);
  EXPECT_EQ(ProbeOpening(path), t.formatId);
  auto reader = OpenIndexed(t.formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(Dump(*reader), t.expected);
  EXPECT_EQ(reader->SkippedBytes(), t.skipped);
  EXPECT_EQ(reader->FirstSkippedOffset(), t.firstSkipped);
  const std::vector<ReadFrame> read = ReadAll(*reader);
  ASSERT_EQ(read.size(), reader->TotalFrames());
}

INSTANTIATE_TEST_SUITE_P(Readers, ChainTable, ::testing::ValuesIn(Tables()),
                         [](const ::testing::TestParamInfo<Table>& info) { return info.param.name; });

// The decoder receives a FormatId 32 frame without its packet headers.
TEST(FormatId32, PacketHeadersAreRemovedBeforeDecoding) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  Bytes b;
  Packet32(b, 0x0000FFFF, 500);
  Packet32(b, 0, 500);
  Packet32(b, 0x00010000, 200);
  for (int i = 0; i < 10; ++i) Packet32(b, 0x00010000, 6);
  WriteBytes(path, b.v);
  auto reader = OpenIndexed(32, path);
  ASSERT_TRUE(reader);
  uint32_t size = 0, time = 0;
  bool key = false;
  const uint8_t* frame = reader->ReadNextFrame(size, key, time);
  ASSERT_TRUE(frame);
  ASSERT_EQ(size, 1200u);
  EXPECT_TRUE(key);
  std::vector<uint8_t> payloads;
  for (size_t at : {12u, 524u, 1036u})
    payloads.insert(payloads.end(), b.v.begin() + std::ptrdiff_t(at),
                    b.v.begin() + std::ptrdiff_t(at + (at == 1036 ? 200 : 500)));
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + size), payloads);
}

// The picture size of FormatId 9 comes from its F3 record; an absurd one is refused.
TEST(FormatId9, PictureSizeFromTheKeyRecord) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  std::vector<uint8_t> file = Format9({88, 158, 168, 178});
  WriteBytes(path, file);
  auto reader = OpenIndexed(9, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Width(), 352);
  EXPECT_EQ(reader->Height(), 288);
  bytes::PutU32LE(&file[88 + 8], 100000);
  WriteBytes(path, file);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(9, path, &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

// A FormatId 8 file cut before its table is refused rather than opened empty.
TEST(FormatId8, TableBeyondTheEndIsRefused) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  std::vector<uint8_t> file = Format8([](Bytes& b) { Record8(b, 'I', 0, 20, 24); });
  file.resize(100);
  WriteBytes(path, file);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(8, path, &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}
