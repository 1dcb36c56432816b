// The further single-layout readers (FormatIds 23, 28, 31, 34, 38, 39, 46, 47): layouts and variants, frame fixups, edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "platform/ByteOrder.h"
#include "player/readers/SingleLayoutFormats.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

using Bytes = std::vector<uint8_t>;

// A named recording case: the FormatId whose reader is tested, and an optional tweak applied to
// the default Options before the recording is written.
struct Variant {
  std::string name;
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
// Lets gtest print a parameter by its name rather than as raw bytes in failure messages.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// Builds the cases in this order: one plain recording for each of the eight FormatIds, then the
// variants that only some layouts have, then a last-frame-cut case for all eight. Each name must
// be unique, because the instantiation below uses it as the test name.
std::vector<Variant> Variants() {
  std::vector<Variant> v;
  for (int formatId : {23, 28, 31, 34, 38, 39, 46, 47}) v.push_back({"FormatId" + std::to_string(formatId), formatId, {}});
  for (const char* tag : {"AVDE", "JUFE", "FC"})
    v.push_back({std::string("FormatId28Tag") + tag, 28, [tag](auto& o) { o.format28Tag = tag; }});
  // With the "FD" tag and two leading delta frames, the file opens on a delta record instead of a
  // key frame.
  v.push_back({"FormatId28StartsWithADeltaRecord", 28, [](auto& o) {
                 o.format28Tag = "FD";
                 o.leadingDeltaFrames = 2;
               }});
  v.push_back({"FormatId31XvidTag", 31, [](auto& o) { o.format31XvidTag = true; }});
  v.push_back({"FormatId38WithoutCodecTag", 38, [](auto& o) { o.format38CodecTag = false; }});
  // Three delta frames are written before the first key frame. Test 387 then still expects the
  // first indexed frame to be a key frame.
  for (int formatId : {23, 31, 34, 39, 46, 47})
    v.push_back({"FormatId" + std::to_string(formatId) + "LeadingDeltaFrames", formatId,
                 [](auto& o) { o.leadingDeltaFrames = 3; }});
  // The last frame's stored bytes are cut 100 bytes short. The index must still match what the
  // writer reports for that frame.
  for (int formatId : {23, 28, 31, 34, 38, 39, 46, 47})
    v.push_back({"FormatId" + std::to_string(formatId) + "LastFrameCutShort", formatId,
                 [](auto& o) { o.truncateLastFrameBy = 100; }});
  return v;
}

// The entries as written, and every one readable with its key flag and time
// (sizes differ where the reader rewrites frames; the fixup tests check those).
void ExpectEntries(quorbel::FileReader& reader, const std::vector<samplegen::WrittenFrame>& expected) {
  // Checks less than ExpectIndex in ReaderTestSupport.h: read sizes and checksums are left out,
  // because these readers may hand the decoder rewritten frames. Offsets, sizes, times and key
  // flags in the index must still match exactly.
  ASSERT_EQ(reader.TotalFrames(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const quorbel::IndexEntry e = reader.Entry(uint32_t(i));
    EXPECT_EQ(e.offset, expected[i].offset) << "frame " << i;
    EXPECT_EQ(e.size, expected[i].size) << "frame " << i;
    EXPECT_EQ(e.time, expected[i].time) << "frame " << i;
    EXPECT_EQ(e.framesSinceKey == 0, expected[i].key) << "frame " << i;
  }
  // Rewind makes reading start at frame 0 whatever the reader did before, so read i lines up with
  // expected[i].
  reader.Rewind();
  for (size_t i = 0; i < expected.size(); ++i) {
    uint32_t size = 0, time = 0;
    bool key = false;
    ASSERT_TRUE(reader.ReadNextFrame(size, key, time)) << "frame " << i;
    EXPECT_EQ(key, expected[i].key) << "frame " << i;
    EXPECT_EQ(time, expected[i].time) << "frame " << i;
  }
  uint32_t size = 0, time = 0;
  bool key = false;
  // One read past the last frame must return null and leave LastError at kReaderNoFrame. This is
  // how callers tell the end of the file from a failed read.
  EXPECT_FALSE(reader.ReadNextFrame(size, key, time));
  EXPECT_EQ(reader.LastError(), quorbel::kReaderNoFrame);
}

class SingleLayoutVariant : public ::testing::TestWithParam<Variant> {
 protected:
  TempDir dir_;
};

}  // namespace

TEST_P(SingleLayoutVariant, IndexesEveryFrameAndReadsItBack) {
  const Variant& v = GetParam();
  const std::string path = dir_.File("rec.bin");
  // Thirty frames with the gop of 12 from Options give several key frames, so framesSinceKey is
  // checked across more than one group.
  samplegen::RecordingOptions o = Options(v.formatId, 30);
  if (v.tweak) v.tweak(o);
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  auto reader = OpenIndexed(v.formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->IndexComplete());
  // Codec kind, width and height must come out of the file as the writer put them in, not from
  // defaults in the reader.
  EXPECT_EQ(reader->CodecKindOf(), written.codecKind);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
  ExpectEntries(*reader, written.index);
  EXPECT_TRUE(written.index.front().key);
  // Duration is the time span from the first indexed frame to the last. It is not the frame count
  // times an interval.
  EXPECT_EQ(reader->Duration(), written.index.back().time - written.index.front().time);
  EXPECT_FLOAT_EQ(reader->FrameRate(), 25.0f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SingleLayoutVariant, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// --- Frame fixups ---------------------------------------------------------------

namespace {

// Frame i as the reader hands it to the decoder.
Bytes FrameAsDecoded(quorbel::FileReader& reader, uint32_t i) {
  // Reads i + 1 frames from the start and keeps the last one. This costs i + 1 reads per call and
  // gives an empty result when that last read returns null.
  uint32_t size = 0, time = 0;
  bool key = false;
  reader.Rewind();
  const uint8_t* data = nullptr;
  for (uint32_t n = 0; n <= i; ++n) data = reader.ReadNextFrame(size, key, time);
  return data ? Bytes(data, data + size) : Bytes{};
}

// The raw file bytes of one index entry. The caller must make sure that offset plus size lies
// within the file.
Bytes Stored(const Bytes& file, const quorbel::IndexEntry& e) {
  return Bytes(file.begin() + e.offset, file.begin() + e.offset + e.size);
}

}  // namespace

TEST(FormatId31, KeyFramesGetTheObjectHeaderAt10AndDeltaFramesStayAsStored) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  ASSERT_TRUE(samplegen::WriteRecording(Options(31, 14), path).ok());
  auto reader = OpenIndexed(31, path);
  ASSERT_TRUE(reader);
  const Bytes file = ReadBytes(path);
  // Frames 0, 1 and 12 cover key and delta frames. The framesSinceKey check decides per frame
  // which fixup is expected.
  for (uint32_t i : {0u, 1u, 12u}) {
    const quorbel::IndexEntry e = reader->Entry(i);
    Bytes expected = Stored(file, e);
    if (e.framesSinceKey == 0) {
      // Makes sure the written header differs from the object header. Without this, the test would
      // also pass for a reader that never patches anything.
      ASSERT_NE(std::memcmp(&expected[10], quorbel::kFormat31ObjectHeader, 19), 0) << "the stored header is damaged";
      // The expected key frame is the stored frame with 19 bytes at offset 10 overwritten in
      // place, so its size stays the same.
      std::memcpy(&expected[10], quorbel::kFormat31ObjectHeader, 19);
    }
    EXPECT_EQ(FrameAsDecoded(*reader, i), expected) << "frame " << i;
  }
}

TEST(FormatId39, KeyFramesGetTheParameterSetsInFront) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  ASSERT_TRUE(samplegen::WriteRecording(Options(39, 14), path).ok());
  auto reader = OpenIndexed(39, path);
  ASSERT_TRUE(reader);
  const Bytes file = ReadBytes(path);
  for (uint32_t i : {0u, 1u, 12u}) {
    const quorbel::IndexEntry e = reader->Entry(i);
    Bytes expected = Stored(file, e);
    // For key frames, the expected bytes are kFormat39ParameterSets followed by the stored frame,
    // so they are longer than the index entry. Delta frames must match the stored bytes exactly.
    if (e.framesSinceKey == 0)
      expected.insert(expected.begin(), std::begin(quorbel::kFormat39ParameterSets),
                      std::end(quorbel::kFormat39ParameterSets));
    EXPECT_EQ(FrameAsDecoded(*reader, i), expected) << "frame " << i;
  }
}

TEST(FormatId34, DeltaPicturesLoseTheirChunkHeadersAndContinuationsAreEmpty) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  const samplegen::WrittenRecording written = samplegen::WriteRecording(Options(34, 14), path);
  ASSERT_TRUE(written.ok());
  auto reader = OpenIndexed(34, path);
  ASSERT_TRUE(reader);
  const Bytes file = ReadBytes(path);
  int continued = 0;
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) {
    const quorbel::IndexEntry e = reader->Entry(i);
    const Bytes stored = Stored(file, e);
    const Bytes read = FrameAsDecoded(*reader, i);
    // A zero size marks the second part of a picture that is split over two chunks. The reader
    // hands it out as an empty frame.
    if (e.size == 0) {
      // A continuation: an empty delta entry at its picture's offset.
      EXPECT_NE(e.framesSinceKey, 0u);
      EXPECT_EQ(e.offset, reader->Entry(i - 1).offset);
      EXPECT_TRUE(read.empty());
      ++continued;
      continue;
    }
    if (e.framesSinceKey == 0) {
      EXPECT_EQ(std::memcmp(stored.data(), "00db", 4), 0);
      EXPECT_EQ(read, stored) << "key frames keep their chunk header";
      continue;
    }
    // The chunks' data, run together: from the picture's first data bytes
    // (uint32 1) on, without the 12-byte headers.
    Bytes expected;
    // The stored delta picture is a run of chunks, each with a 12-byte header whose uint32 LE
    // length sits at +4. For example, chunks of length 100 and 50 stored as 12+100+12+50 bytes
    // must read back as 150 bytes of data.
    for (size_t at = 0; at < stored.size();) {
      const uint32_t length = bytes::U32LE(&stored[at + 4]);
      expected.insert(expected.end(), stored.begin() + std::ptrdiff_t(at + 12),
                      stored.begin() + std::ptrdiff_t(at + 12 + length));
      at += 12 + length;
    }
    EXPECT_EQ(read, expected) << "frame " << i;
    // The rejoined data must begin with uint32 LE 1, which shows the chunk headers really were
    // removed.
    EXPECT_EQ(bytes::U32LE(read.data()), 1u);
  }
  // Without at least one split picture, the continuation branch above would go untested.
  EXPECT_GT(continued, 0) << "the recording has pictures split over two chunks";
}

// --- Edge cases of the layouts -------------------------------------------------

namespace {

// Copies text without its terminating zero. The caller must leave room at the given position.
void PutTag(Bytes& b, size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace

// Each record is 17 header bytes (kind at 12, uint32 LE length at 13) followed by length bytes. A
// frame's data starts 30 bytes into the body, so length − 30 is its size. Record 0 at 156 puts
// frame 0 at 156 + 17 + 30 = 203. Record 1 takes 57 bytes, so frame 1 is at 260 + 47 = 307.
TEST(FormatId23, ARecordOfLength30IsAnEmptyFrameAndStillIndexed) {
  TempDir dir;
  Bytes file(156);
  PutTag(file, 0, "Genetec Omnicast Archive v4.10");
  auto record = [&](uint8_t kind, uint32_t length) {
    Bytes r(17 + length, 0x23);
    r[12] = kind;
    bytes::PutU32LE(&r[13], length);
    Append(file, r);
  };
  record(5, 30);      // key frame, empty
  record(9, 40);      // another kind: stepped over
  record(1, 30 + 4);  // delta frame of 4 bytes
  const std::string path = dir.File("rec.bin");
  WriteBytes(path, file);
  auto reader = OpenIndexed(23, path);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->TotalFrames(), 2u);
  EXPECT_EQ(reader->Entry(0).offset, 156u + 47u);
  EXPECT_EQ(reader->Entry(0).size, 0u);
  EXPECT_EQ(reader->Entry(1).offset, 156u + 47u + 57u + 47u);
  EXPECT_EQ(reader->Entry(1).size, 4u);
  EXPECT_EQ(reader->Entry(1).time, 40u);
}

// One packet with a 12-byte header (uint32 LE 1, length 1000, 0) after a 128-byte header holding
// width and height at 80 and 82. The reader skips a 24-byte prefix of the data: offset 128 + 12 +
// 24 = 164, size 1000 − 24 = 976.
TEST(FormatId31, PrefixedKeyFrameOf1000BytesIsIndexedAs976From24In) {
  TempDir dir;
  Bytes file(128);
  PutTag(file, 0, "UNIONSOFT");
  bytes::PutU16LE(&file[80], 176);
  bytes::PutU16LE(&file[82], 144);
  bytes::PutU32LE(&file[124], 128);
  Bytes packet(12 + 1000, 0x31);
  bytes::PutU32LE(&packet[0], 1);
  bytes::PutU32LE(&packet[4], 1000);
  bytes::PutU32LE(&packet[8], 0);
  Append(file, packet);
  const std::string path = dir.File("rec.bin");
  WriteBytes(path, file);
  auto reader = OpenIndexed(31, path);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->TotalFrames(), 1u);
  EXPECT_EQ(reader->Entry(0).offset, 128u + 12u + 24u);
  EXPECT_EQ(reader->Entry(0).size, 976u);
  EXPECT_EQ(reader->Width(), 176);
}

// Unlike the next test, the marker sits at offset 4 and the file's first uint32 is 0, so the scan
// stops at once. The size still comes from the frame header (9 × 16 by 11 × 16), and without a
// picture start code the codec is taken as H.264.
TEST(FormatId39, ATableWhoseFirstEntryIs0GivesAnEmptyIndex) {
  TempDir dir;
  Bytes file(0x10000);
  bytes::PutU32LE(&file[4], 0xC0010000);  // found by the header check, never reached by the scan
  Bytes frame(64 + 8, 0);
  bytes::PutU16LE(&frame[0], 8);
  frame[4] = 144 / 16;
  frame[5] = 176 / 16;
  Append(file, frame);
  const std::string path = dir.File("rec.bin");
  WriteBytes(path, file);
  auto reader = OpenIndexed(39, path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->IndexComplete());
  EXPECT_EQ(reader->TotalFrames(), 0u);
  EXPECT_EQ(reader->Width(), 176);
  EXPECT_EQ(reader->Height(), 144);
  EXPECT_EQ(reader->CodecKindOf(), 7) << "not 00 00 01 B6: H.264";
}

TEST(FormatId39, AFrameStartingWithAPictureStartIsMpeg4) {
  TempDir dir;
  Bytes file(0x10000);
  bytes::PutU32LE(&file[0], 0xC0010000);
  Bytes frame(64 + 8, 0);
  bytes::PutU16LE(&frame[0], 8);
  frame[4] = 288 / 16;
  frame[5] = 352 / 16;
  // A picture start code at the start of the frame data makes the reader choose MPEG-4. Dimensions
  // come from bytes 4 and 5 times 16.
  std::memcpy(&frame[64], "\0\0\1\xB6", 4);
  Append(file, frame);
  const std::string path = dir.File("rec.bin");
  WriteBytes(path, file);
  auto reader = OpenIndexed(39, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), 6);
  EXPECT_EQ(reader->Width(), 352);
  EXPECT_EQ(reader->Height(), 288);
  ASSERT_EQ(reader->TotalFrames(), 1u);
  EXPECT_EQ(FrameAsDecoded(*reader, 0).size(), 8u) << "MPEG-4 key frames stay as stored";
}

namespace {

// FormatId 38 chunks: video with "H264" and a microsecond clock, data
// padded to 8 bytes.
void Chunk38(Bytes& file, const char* id, uint32_t size, uint64_t clockUs) {
  // Chunk header layout: id at 0, codec tag at 4, uint32 LE size at 8, uint64 LE microsecond clock
  // at 16. The data is then padded up to a multiple of 8, so 13 bytes take (13 + 7) / 8 × 8 = 16.
  Bytes h(32);
  PutTag(h, 0, id);
  PutTag(h, 4, "H264");
  bytes::PutU32LE(&h[8], size);
  bytes::PutU64LE(&h[16], clockUs);
  Append(file, h);
  file.resize(file.size() + (size + 7) / 8 * 8, 0x38);
}

}  // namespace

// Entry 1 lies past the 32-byte header of chunk 0, its 16 bytes of padded data and its own 32-byte
// header: 512 + 32 + 16 + 32 = 592. The clock steps of 33366, 33367 and 33367 µs are each cut to
// 33 ms and added up, giving 99 at the end rather than 100.
TEST(FormatId38, AChunkOf13BytesOccupies16AndTheClockDropsRemainders) {
  TempDir dir;
  Bytes file(512);
  bytes::PutU32LE(&file[0], 0x12345678);
  Chunk38(file, "00dc", 13, 5'000'000);
  Chunk38(file, "01dc", 5, 5'033'366);
  Chunk38(file, "01dc", 8, 5'066'733);
  Chunk38(file, "01dc", 1, 5'100'100);
  const std::string path = dir.File("rec.bin");
  WriteBytes(path, file);
  auto reader = OpenIndexed(38, path);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->TotalFrames(), 4u);
  EXPECT_EQ(reader->Entry(0).offset, 512u + 32u);
  EXPECT_EQ(reader->Entry(0).size, 13u);
  EXPECT_EQ(reader->Entry(1).offset, 512u + 32u + 16u + 32u);
  const uint32_t times[] = {0, 33, 66, 99};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reader->Entry(i).time, times[i]) << i;
}

TEST(FormatId38, TheChunkAfterTheFirstVideoChunkMustBeVideoOrSound) {
  TempDir dir;
  Bytes file(512);
  bytes::PutU32LE(&file[0], 0x12345678);
  Chunk38(file, "00dc", 13, 0);
  // 32 bytes of 0x58 follow the first video chunk. They are neither a video nor a sound chunk, so
  // Open must fail with kReaderHeaderRejected.
  Append(file, Bytes(32, 0x58));
  const std::string path = dir.File("rec.bin");
  WriteBytes(path, file);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(38, path, &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

TEST(FormatId38, OwnClockIsFollowedFromZero) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(38, 10);
  o.frameIntervalMs = 33;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok());
  auto reader = OpenIndexed(38, path);
  ASSERT_TRUE(reader);
  ExpectEntries(*reader, written.index);
  // At 33 ms per frame, frame 9 lands at 9 × 33 = 297 ms, counted from zero.
  EXPECT_EQ(reader->Entry(9).time, 9u * 33u);
}

TEST(FormatId47, NothingAfterTheEndMarkerIsIndexed) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  const samplegen::WrittenRecording written = samplegen::WriteRecording(Options(47, 6), path);
  ASSERT_TRUE(written.ok());
  // A copy of the whole frame sequence after the end marker.
  Bytes file = ReadBytes(path);
  Append(file, Bytes(file.begin() + 2056, file.end()));
  WriteBytes(path, file);
  auto reader = OpenIndexed(47, path);
  ASSERT_TRUE(reader);
  // Only the six frames written before the end marker may be indexed. The appended copy must be
  // ignored.
  EXPECT_EQ(reader->TotalFrames(), 6u);
}
