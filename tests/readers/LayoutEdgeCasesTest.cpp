// Layout details of single formats (skipped records, variants, offsets, resynchronisation) and header checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/ByteOrder.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

// Count of 4-byte patterns at the given stride from start.
size_t CountAt(const std::vector<uint8_t>& b, const char* pattern, size_t patternLength) {
  // Counts every byte position where the pattern matches, overlapping ones included, so eight 0xEE
  // bytes hold five matches of a four-byte 0xEE pattern. A buffer shorter than the pattern gives
  // 0, because the loop condition fails at once.
  size_t n = 0;
  for (size_t i = 0; i + patternLength <= b.size(); ++i) n += std::memcmp(&b[i], pattern, patternLength) == 0;
  return n;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
// returning void. A failed write is reported, and the caller goes on with whatever was written.
samplegen::WrittenRecording Generate(const samplegen::RecordingOptions& o, const std::string& path) {
  samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
  EXPECT_TRUE(w.ok()) << w.error;
  return w;
}

}  // namespace

TEST(FormatId15, LongVariantFramesSkipTheHeaderExtension) {
  TempDir dir;
  // Runs once with the 32-byte file header and once without it, so the frame offsets must not
  // depend on whether the header is present.
  for (bool headerless : {false, true}) {
    const std::string path = dir.File(headerless ? "bare.bin" : "hvxi.bin");
    samplegen::RecordingOptions o = Options(15, 20);
    o.longVariant = true;
    o.headerless = headerless;
    const auto written = Generate(o, path);
    auto reader = OpenIndexed(15, path);
    ASSERT_TRUE(reader) << "headerless " << headerless;
    ExpectIndex(*reader, written.index);
    // Each entry starts 24 bytes after its packet header (16 + 8) and is 8
    // bytes shorter than the packet's length.
    const auto bytes = ReadBytes(path);
    for (uint32_t i = 0; i < reader->TotalFrames(); ++i) {
      const quorbel::IndexEntry e = reader->Entry(i);
      // Steps back over the 16-byte packet header and the 8-byte extension to reach the packet
      // marker. The first entry is at 24 or later, so this never reads before the buffer.
      const uint8_t* header = &bytes[e.offset - 24];
      ASSERT_EQ(std::memcmp(header, "\0\0\1\x89", 4), 0) << i;
      // The packet's 16-bit length counts the extension as well as the frame, so a 100-byte frame
      // carries a length of 108.
      EXPECT_EQ(bytes::U16LE(header + 4), e.size + 8) << i;
    }
    // 32 + 24 = 56 with the file header, and 24 without it, matching the hand-built table for the
    // long variant.
    EXPECT_EQ(reader->Entry(0).offset, (headerless ? 0u : 32u) + 24u);
  }
}

TEST(FormatId15, ShortVariantFramesFollowTheHeader) {
  TempDir dir;
  const std::string path = dir.File("short.bin");
  samplegen::RecordingOptions o = Options(15, 12);
  o.headerless = true;
  const auto written = Generate(o, path);
  auto reader = OpenIndexed(15, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  // A short-variant packet header is 16 bytes and no extension follows, so in a headerless file
  // the first frame starts at 16.
  EXPECT_EQ(reader->Entry(0).offset, 16u);
}

TEST(FormatId16, FirstPacketAt416AndResyncOverJunk) {
  TempDir dir;
  // With defaultOffset the header names no packet offset and the reader must fall back to 416;
  // otherwise the header names 32. Both passes rewrite the same path.
  for (bool defaultOffset : {true, false}) {
    const std::string path = dir.File("rec.bin");
    samplegen::RecordingOptions o = Options(16, 30);
    o.defaultPacketOffset = defaultOffset;
    o.garbage = true;
    const auto written = Generate(o, path);
    const auto bytes = ReadBytes(path);
    if (defaultOffset) {
      // Bytes 6 to 9 hold the named offset; zero here is the "not named" case this pass exists
      // for.
      ASSERT_EQ(bytes::U32BE(&bytes[6]), 0u);
    }
    // Confirms that the garbage option really inserted junk; without it, the resynchronisation
    // check below would pass with nothing to skip.
    ASSERT_GT(CountAt(bytes, "\xEE\xEE\xEE\xEE", 4), 0u);  // the junk is there
    auto reader = OpenIndexed(16, path);
    ASSERT_TRUE(reader);
    ExpectIndex(*reader, written.index);
    // 416 + 16 = 432, the first offset in the hand-built table; with a named offset it is 32 + 16
    // = 48.
    EXPECT_EQ(reader->Entry(0).offset, (defaultOffset ? 416u : 32u) + 16u);
    // This reader reports 704 by 288, as the hand-built table for the format also expects.
    EXPECT_EQ(reader->Width(), 704);
    EXPECT_EQ(reader->Height(), 288);
  }
}

TEST(FormatId7, SoundPacketsAndJunkArePassedOver) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(7, 30);
  o.garbage = true;
  const auto written = Generate(o, path);
  const auto bytes = ReadBytes(path);
  // Stream 1 packets stand between video packets.
  size_t sound = 0;
  // Looks for the packet marker with stream field 1 at byte 6 at every position. The 20-byte bound
  // keeps both reads inside the buffer. Requiring more than three makes sure sound packets really
  // sit between the video packets.
  for (size_t i = 0; i + 20 <= bytes.size(); ++i)
    if (bytes::U32LE(&bytes[i]) == 0x09D709D7 && bytes::U16LE(&bytes[i + 6]) == 1) ++sound;
  ASSERT_GT(sound, 3u);
  auto reader = OpenIndexed(7, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  // The synthetic clock counts video frames only.
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) EXPECT_EQ(reader->Entry(i).time, i * 40);
  EXPECT_EQ(reader->Width(), 176);
  EXPECT_EQ(reader->Height(), 144);
}

TEST(FormatId7, KeyFramesAreKnownByTheirFirstBytes) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  const auto written = Generate(Options(7, 25), path);
  const auto bytes = ReadBytes(path);
  for (const auto& f : written.index)
    EXPECT_EQ(std::memcmp(&bytes[f.offset], "\0\0\1\0", 4) == 0, f.key) << f.offset;
}

TEST(FormatId6, MarkerRecordsTake24BytesAndAddNoEntry) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  const auto written = Generate(Options(6, 30), path);
  const auto bytes = ReadBytes(path);
  size_t markers = 0;
  // Starts past the 24-byte file header, whose own magic is not a record. Only kind-3 records
  // count as markers.
  for (size_t i = 24; i + 20 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "HZQZ", 4) == 0 && bytes::U16LE(&bytes[i + 4]) == 3) ++markers;
  ASSERT_GT(markers, 3u);
  auto reader = OpenIndexed(6, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
}

TEST(FormatId18, FirstFrameIsFoundAfterTheFileHeader) {
  TempDir dir;
  // The padding puts the first frame 0, 4 or 1000 bytes after the end-of-header word, so the
  // reader has to search for it rather than assume a fixed place.
  for (uint32_t padding : {0u, 4u, 1000u}) {
    const std::string path = dir.File("rec.bin");
    samplegen::RecordingOptions o = Options(18, 20);
    o.leadingPadding = padding;
    const auto written = Generate(o, path);
    auto reader = OpenIndexed(18, path);
    ASSERT_TRUE(reader) << padding;
    ExpectIndex(*reader, written.index);
    // The header ends at 0x10000 (the end marker at 0xFFFC plus 4 bytes), then come the padding
    // and a 20-byte frame header. With 8 bytes of padding this gives 65564, as in the hand-built
    // table.
    EXPECT_EQ(reader->Entry(0).offset, 0x10000u + padding + 20u);
  }
}

TEST(FormatId3, HeadersAreBigEndian) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  const auto written = Generate(Options(3, 12), path);
  const auto bytes = ReadBytes(path);
  // In the first packet header, the big-endian size sits at byte 8 and the time at byte 20; the
  // reader's agreement on both is checked through ExpectIndex.
  ASSERT_EQ(bytes::U32BE(&bytes[8]), written.index[0].size);
  ASSERT_EQ(bytes::U32BE(&bytes[20]), written.index[0].time);
  auto reader = OpenIndexed(3, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Width(), 176);
  EXPECT_EQ(reader->Height(), 144);
  ExpectIndex(*reader, written.index);
}

TEST(FormatId14, FewerThanFivePacketsOpenWhenTheChainEndsWithTheFile) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  // Three packets is fewer than five, so opening depends on the chain of packets ending exactly at
  // the end of the file.
  samplegen::RecordingOptions o = Options(14, 3);
  o.filler = false;
  const auto written = Generate(o, path);
  auto reader = OpenIndexed(14, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);

  // One byte more and the short chain no longer accounts for the file.
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The extra byte leaves one unaccounted byte after the last packet, and the same short chain is
  // then refused.
  bytes.push_back(0);
  WriteBytes(path, bytes);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(14, path, &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

// A change of a few bytes in a good recording that its reader must refuse.
struct Rejection {
  // Which reader the patch is for; HeaderCheck uses only the entries of its own format.
  int formatId;
  const char* what;
  // Position in the unchanged recording where bytes are written over existing data. Nothing is
  // inserted, so the file length stays the same.
  size_t offset;
  std::vector<uint8_t> bytes;
};

std::vector<Rejection> Rejections() {
  // Only le32 uses the ByteOrder helper; le16 and be16 build their two bytes by shifting, low byte
  // first or high byte first.
  auto le32 = [](uint32_t v) {
    std::vector<uint8_t> b(4);
    bytes::PutU32LE(b.data(), v);
    return b;
  };
  auto le16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
  auto be16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}; };
  return {
      {1, "first frame time differs from start time", 20, le32(999)},
      {1, "width not a multiple of 16", 8, le16(180)},
      {1, "zero height", 10, le16(0)},
      {3, "magic", 0, {'N', 'D', 'P', 'X'}},
      {3, "width not a multiple of 16", 12, be16(180)},
      {4, "magic", 0, {'R', 'T', '5'}},
      {4, "first frame not a key frame", 32 + 3, {1}},
      {4, "first frame offset past the end", 28, le32(0x7FFFFFF0)},
      {5, "magic", 0, le32(0xCAD3B6A7)},
      {5, "first frame header magic", 24, le32(0)},
      {5, "height not a multiple of 8", 18, le16(145)},
      {6, "magic", 0, {'H', 'Z', 'Q', 'X'}},
      {6, "first frame header magic", 24, le32(0)},
      {6, "width not a multiple of 8", 16, le16(177)},
      {7, "magic", 0, {'B', 'V', 'T', '3'}},
      {7, "version", 12, {'E', '1', '.', '1'}},
      {7, "packet marker", 16, le32(0x09D709D6)},
      {11, "start code", 3, {0xC5}},
      {11, "MPG4 tag", 4, {'M', 'P', 'G', '4'}},
      {11, "width not a multiple of 16", 15, le16(180)},
      {13, "marker", 0, le32(0x18A)},
      {13, "zero width", 16, le16(0)},
      {14, "start code", 3, {0xC6 ^ 1}},
      {14, "first packet start code", 12 + 3, {0xC8}},
      {15, "no packet at the named offset", 4, le32(40)},
      {15, "first packet marker", 32 + 3, {0x88}},
      {16, "neither MP4 nor zero", 0, {'M', 'P', '5'}},
      {16, "first packet marker", 32, le32(0x55AAAA56)},
      {18, "magic", 0, {'m', 'p', 'x', 'j'}},
      {18, "second magic", 4, le32(0x12345679)},
      {18, "end-of-header magic", 65532, le32(0xAA550001)},
      {19, "magic", 0, {'F', '0', 'H', 'X'}},
      {19, "first packet marker", 128, le32(0x12346588)},
      {19, "absurd width", 80, le32(100000)},
  };
}

class HeaderCheck : public ::testing::TestWithParam<int> {};

TEST_P(HeaderCheck, RejectsTheChangedFile) {
  const int formatId = GetParam();
  TempDir dir;
  const std::string goodPath = dir.File("good.bin");
  samplegen::RecordingOptions o = Options(formatId, 12);
  o.filler = false;
  Generate(o, goodPath);
  // Opening the unpatched file first ensures that any later refusal comes from the patch and not
  // from the recording itself.
  ASSERT_TRUE(OpenIndexed(formatId, goodPath)) << "unchanged, the recording must open";
  const std::vector<uint8_t> good = ReadBytes(goodPath);
  int checked = 0;
  for (const Rejection& c : Rejections()) {
    if (c.formatId != formatId) continue;
    ++checked;
    // Every patch starts from a fresh copy of the good bytes, so the cases never add up.
    std::vector<uint8_t> bad = good;
    // Guards the copy below from writing past the end of the buffer if a recording is shorter than
    // the listed offset.
    ASSERT_LE(c.offset + c.bytes.size(), bad.size());
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + std::ptrdiff_t(c.offset));
    const std::string path = dir.File("bad.bin");
    WriteBytes(path, bad);
    int32_t error = 0;
    EXPECT_FALSE(OpenIndexed(formatId, path, &error)) << c.what;
    EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << c.what;
  }
  // Fails for any format in FixedHeaderFormats that has no Rejections entry, so a newly listed
  // format also needs header checks.
  EXPECT_GT(checked, 0) << "no header check listed for this format";
}

INSTANTIATE_TEST_SUITE_P(Readers, HeaderCheck, ::testing::ValuesIn(samplegen::FixedHeaderFormats()), FormatIdName);

TEST(FormatId1, ZeroStartTimeIsRejected) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(1, 5);
  o.startTimeMs = 0;
  Generate(o, path);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(1, path, &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

class MissingOrTinyFile : public ::testing::TestWithParam<int> {};

TEST_P(MissingOrTinyFile, IsRefusedWithItsError) {
  const int formatId = GetParam();
  TempDir dir;
  int32_t error = 0;
  // A missing file must give kReaderCannotOpen, which is distinct from the header-rejected code
  // that short files of 0, 3 or 11 bytes give below.
  EXPECT_FALSE(OpenIndexed(formatId, dir.File("missing.bin"), &error));
  EXPECT_EQ(error, quorbel::kReaderCannotOpen);
  for (size_t size : {0u, 3u, 11u}) {
    const std::string path = dir.File("tiny.bin");
    WriteBytes(path, std::vector<uint8_t>(size, 0));
    // Resetting the code keeps an earlier iteration's value from satisfying the check.
    error = 0;
    EXPECT_FALSE(OpenIndexed(formatId, path, &error)) << "size " << size;
    EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "size " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, MissingOrTinyFile, ::testing::ValuesIn(samplegen::WrittenFormats()),
                         FormatIdName);
