// The multi-layout and packetised readers (FormatIds 2, 21, 24, 27, 45, 53): every layout variant, their edge cases, cuts and junk at header boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "platform/ByteOrder.h"
#include "player/overlay/DateOverlay.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

// One parametrised case: the name becomes the test's suffix, formatId picks the writer and reader,
// and tweak, when set, adjusts the writer options after the format's defaults are filled in.
struct Variant {
  std::string name;
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// Builds 16 cases: six FormatId 2 layouts, its program-file form, two each for 21 and 27, one each
// for 24 and 45, and three FormatId 53 layouts; layout 0x10 yields the name FormatId2Layout16.
std::vector<Variant> Variants() {
  std::vector<Variant> v;
  for (int layout : {0x10, 0x20, 0x30, 0x40, 0x80, 0x90})
    v.push_back({"FormatId2Layout" + std::to_string(layout), 2, [layout](auto& o) { o.frameHeaderLayout = layout; }});
  // The comma operator sets both fields, so the program-file case always uses layout 0x80.
  v.push_back({"FormatId2ProgramFile", 2, [](auto& o) { o.programFile = true, o.frameHeaderLayout = 0x80; }});
  v.push_back({"FormatId21Xvid", 21, {}});
  v.push_back({"FormatId21H264", 21, [](auto& o) { o.h264 = true; }});
  v.push_back({"FormatId24", 24, {}});
  v.push_back({"FormatId27Mpeg4", 27, {}});
  v.push_back({"FormatId27H264", 27, [](auto& o) { o.h264 = true; }});
  v.push_back({"FormatId45", 45, {}});
  for (int layout : {0x10, 0x20, 0x30})
    v.push_back({"FormatId53Layout" + std::to_string(layout), 53, [layout](auto& o) { o.frameHeaderLayout = layout; }});
  return v;
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& info) { return info.param.name; }

// Returns -1 when the file cannot be opened, so a failed open never equals a probed format id.
int ProbedFormat(const std::string& path) {
  platform::File file;
  if (!file.OpenRead(path)) return -1;
  quorbel::FileProbeSource source(file);
  return quorbel::ProbeFormat(source);
}

// The entries span the bytes the writer expects, and what the reader hands
// the decoder (packets joined, bytes restored) is what the encoder made.
void ExpectEntriesAndFrames(quorbel::FileReader& reader, const std::vector<samplegen::WrittenFrame>& expected) {
  // The count is asserted first so the loop below never indexes past the reader's entries or the
  // read frames.
  ASSERT_EQ(reader.TotalFrames(), expected.size());
  const std::vector<ReadFrame> read = ReadAll(reader);
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Offset, size and time come from the index; key flag and checksum come from the frames
    // actually read, so joined or restored bytes are checked too.
    const quorbel::IndexEntry e = reader.Entry(uint32_t(i));
    EXPECT_EQ(e.offset, expected[i].offset) << "frame " << i;
    EXPECT_EQ(e.size, expected[i].size) << "frame " << i;
    EXPECT_EQ(e.time, expected[i].time) << "frame " << i;
    EXPECT_EQ(read[i].key, expected[i].key) << "frame " << i;
    EXPECT_EQ(read[i].adler32, expected[i].adler32) << "frame " << i;
  }
}

class MultiLayout : public ::testing::TestWithParam<Variant> {
 protected:
  // Frames default to 24; a write failure is only an EXPECT here, so callers still assert ok
  // before using the recording.
  samplegen::WrittenRecording Write(const std::string& path, int frames = 24) {
    samplegen::RecordingOptions o = Options(GetParam().formatId, frames);
    if (GetParam().tweak) GetParam().tweak(o);
    samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(w.ok()) << w.error;
    return w;
  }
  // Offsets where headers begin and end: the file header's first bytes,
  // around every frame's bytes, between consecutive frames, the file's end.
  static std::vector<size_t> HeaderBoundaries(const samplegen::WrittenRecording& w) {
    // A set drops duplicates and keeps the offsets sorted, so each cut or junk position is tried
    // once.
    std::set<size_t> at;
    for (size_t i = 0; i <= 64; i += 4) at.insert(i);
    // Starting at the first frame's offset makes the first gap empty; only that offset itself is
    // added for frame 0.
    uint64_t previousEnd = w.index.front().offset;
    for (size_t n = 0; n < w.index.size(); ++n) {
      const auto& f = w.index[n];
      // Every header byte between the previous frame and this one, when few,
      // around the first frames and the last.
      const uint64_t gapStart = std::min(previousEnd, uint64_t(f.offset));
      // Only gaps of at most 80 bytes, and only before frames 0 to 2 and the last, are filled in
      // byte by byte, which keeps the case count small.
      if (f.offset - gapStart <= 80 && (n < 3 || n + 1 == w.index.size()))
        for (uint64_t p = gapStart; p <= f.offset; ++p) at.insert(size_t(p));
      // Six points per frame: one byte before, at and after its start, its last byte, its end and
      // one past; a frame at offset 0 makes offset - 1 wrap to a huge value that the filter below
      // drops.
      for (uint64_t p : {uint64_t(f.offset) - 1, uint64_t(f.offset), uint64_t(f.offset) + 1, uint64_t(f.offset) + f.size - 1,
                         uint64_t(f.offset) + f.size, uint64_t(f.offset) + f.size + 1})
        at.insert(size_t(p));
      previousEnd = f.offset + f.size;
    }
    for (size_t k = 1; k <= 8; ++k) at.insert(size_t(w.fileSize - k));
    std::vector<size_t> v;
    // Offsets at or beyond the file size are dropped, since a cut there would leave the whole
    // file.
    for (size_t p : at)
      if (p < w.fileSize) v.push_back(p);
    return v;
  }
  // The reader's entries are the expected ones as far as they go, except a
  // last entry of no bytes (an open transport stream frame); every entry
  // lies in the file and reads back.
  static void ExpectSoundPrefix(quorbel::FileReader& reader, const samplegen::WrittenRecording& w, size_t fileSize,
                                size_t damagedFrom) {
    const uint32_t total = reader.TotalFrames();
    size_t wholeBefore = 0;
    // Counts frames ending strictly before damagedFrom; with frames ending at 100 and 200 and a
    // cut at 200, only the first counts.
    for (const auto& f : w.index) wholeBefore += f.offset + f.size < damagedFrom;
    // The reader may lose at most one whole frame, the last one before the damage, whose following
    // header is gone.
    EXPECT_GE(total + 1, wholeBefore);
    for (uint32_t i = 0; i < total; ++i) {
      const quorbel::IndexEntry e = reader.Entry(i);
      ASSERT_LE(uint64_t(e.offset) + e.size, fileSize) << "entry " << i;
      // Only entries before the last whole frame are compared; an entry of no bytes keeps its
      // offset check but skips the size check.
      if (i + 1 < wholeBefore) {
        EXPECT_EQ(e.offset, w.index[i].offset) << "entry " << i;
        if (e.size != 0) {
          EXPECT_EQ(e.size, w.index[i].size) << "entry " << i;
        }
      }
    }
    const std::vector<ReadFrame> read = ReadAll(reader);
    EXPECT_EQ(read.size(), total);
    // Checksums are compared only where the entry's size matches the writer's, since a shortened
    // entry reads different bytes.
    for (size_t i = 0; i + 1 < std::min(read.size(), wholeBefore); ++i) {
      if (reader.Entry(uint32_t(i)).size == w.index[i].size) {
        EXPECT_EQ(read[i].adler32, w.index[i].adler32) << i;
      }
    }
  }

  // Holds every file a test writes; the same file names are overwritten on each loop pass.
  TempDir dir_;
};

}  // namespace

TEST_P(MultiLayout, ProbeAndReaderAgreeWithTheWriter) {
  const std::string path = dir_.File("rec.bin");
  const samplegen::WrittenRecording written = Write(path);
  ASSERT_TRUE(written.ok());
  // The probe must recognise the file on its own and name the writer's format.
  EXPECT_EQ(ProbedFormat(path), GetParam().formatId);
  auto reader = OpenIndexed(GetParam().formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), written.codecKind);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
  ExpectEntriesAndFrames(*reader, written.index);
  EXPECT_FLOAT_EQ(reader->FrameRate(), 25.0f);
}

TEST_P(MultiLayout, LeadingDeltaFramesAreNotIndexed) {
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(GetParam().formatId, 14);
  if (GetParam().tweak) GetParam().tweak(o);
  o.leadingDeltaFrames = 3;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  // The FormatId 2 writer refuses a recording that opens with delta frames, so that case checks
  // the failure and stops.
  if (GetParam().formatId == 2) {
    // Its first frame tells the header layout by the sequence start behind it.
    EXPECT_FALSE(written.ok()) << "FormatId 2 recordings begin with a key frame";
    return;
  }
  ASSERT_TRUE(written.ok()) << written.error;
  auto reader = OpenIndexed(GetParam().formatId, path);
  ASSERT_TRUE(reader);
  ExpectEntriesAndFrames(*reader, written.index);
  // The first indexed entry is a key frame, so the leading delta frames were left out.
  EXPECT_EQ(reader->Entry(0).framesSinceKey, 0u);
}

TEST_P(MultiLayout, CutAtHeaderBoundariesKeepsTheFramesBefore) {
  const std::string whole = dir_.File("whole.bin");
  const samplegen::WrittenRecording written = Write(whole, 14);
  ASSERT_TRUE(written.ok());
  const std::vector<uint8_t> bytes = ReadBytes(whole);
  for (size_t cut : HeaderBoundaries(written)) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string path = dir_.File("cut.bin");
    // Writes only the first cut bytes; the reader must either refuse with kReaderHeaderRejected or
    // keep a sound prefix.
    WriteBytes(path, bytes.data(), cut);
    int32_t error = 0;
    auto reader = OpenIndexed(GetParam().formatId, path, &error);
    if (!reader) {
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
      continue;
    }
    ExpectSoundPrefix(*reader, written, cut, cut);
  }
}

TEST_P(MultiLayout, JunkAtHeaderBoundariesStaysInsideTheFile) {
  const std::string whole = dir_.File("whole.bin");
  const samplegen::WrittenRecording written = Write(whole, 14);
  ASSERT_TRUE(written.ok());
  const std::vector<uint8_t> good = ReadBytes(whole);
  for (size_t at : HeaderBoundaries(written)) {
    for (uint8_t junk : {uint8_t(0x00), uint8_t(0x47)}) {
      SCOPED_TRACE("junk " + std::to_string(junk) + " at " + std::to_string(at));
      std::vector<uint8_t> bad = good;
      // Overwrites up to 16 bytes from at with junk XOR i*37 cut to a byte; with junk 0 at offset
      // 8 the byte becomes 296 & 0xFF = 0x28.
      for (size_t i = at; i < std::min(bad.size(), at + 16); ++i) bad[i] = uint8_t(junk ^ (i * 37));
      const std::string path = dir_.File("bad.bin");
      WriteBytes(path, bad);
      int32_t error = 0;
      auto reader = OpenIndexed(GetParam().formatId, path, &error);
      if (!reader) {
        EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
        continue;
      }
      const uint32_t total = reader->TotalFrames();
      // Junk may change the entries, so only their bounds are checked, not their values.
      for (uint32_t i = 0; i < total; ++i) {
        const quorbel::IndexEntry e = reader->Entry(i);
        ASSERT_LE(uint64_t(e.offset) + e.size, bad.size()) << "entry " << i;
      }
      // Every entry must still read back, however wrong its contents.
      EXPECT_EQ(ReadAll(*reader).size(), total);
    }
  }
}

// Runs each MultiLayout test once per variant, named by VariantName.
INSTANTIATE_TEST_SUITE_P(Readers, MultiLayout, ::testing::ValuesIn(Variants()), VariantName);

TEST(FormatId2, DatedLayoutsDrawTheDateOfTheFrameShown) {
  TempDir dir;
  for (int layout : {0x10, 0x20, 0x30, 0x40}) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    samplegen::RecordingOptions o = Options(2, 14);
    o.frameHeaderLayout = layout;
    o.startTimeMs = 58000;  // the minute turns within the recording
    o.frameIntervalMs = 500;
    const std::string path = dir.File("dated.bin");
    const auto written = samplegen::WriteRecording(o, path);
    ASSERT_TRUE(written.ok()) << written.error;
    auto reader = OpenIndexed(2, path);
    ASSERT_TRUE(reader);
    reader->Rewind();
    for (size_t i = 0; i < written.index.size(); ++i) {
      uint32_t size = 0, time = 0;
      bool key = false;
      ASSERT_TRUE(reader->ReadNextFrame(size, key, time));
      for (int width : {352, 704}) {
        const int height = width == 352 ? 288 : 576;
        // A 4:2:0 frame filled with 128; 352×288 gives 152064 bytes and 704×576 gives 608256.
        std::vector<uint8_t> drawn(size_t(width) * height * 3 / 2, 128), expected = drawn;
        reader->DrawTimestamp(drawn.data(), width, height, 0);
        // Layout 0x10 must draw nothing, so drawn stays equal to the blank expected buffer; the
        // other layouts must draw the writer's date for that frame's time and change the picture.
        if (layout != 0x10) {
          const samplegen::FrameDate d = samplegen::Format2FrameDate(written.index[i].time);
          quorbel::overlay::DrawDateTime(expected.data(), width, height, 0,
                                         {uint32_t(d.year), uint32_t(d.month), uint32_t(d.day), uint32_t(d.hour),
                                          uint32_t(d.minute), uint32_t(d.second)});
          ASSERT_NE(drawn, std::vector<uint8_t>(drawn.size(), 128)) << "frame " << i;
        }
        ASSERT_EQ(drawn, expected) << "frame " << i << ", width " << width;
      }
    }
  }
}

// With layout 0x80 the reader hands back bytes 15 to 19 of each frame inverted from the file and
// every other byte unchanged.
TEST(FormatId2, InvertedLayoutHandsBytes15To19BackAndNothingElse) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(2, 6);
  o.frameHeaderLayout = 0x80;
  const std::string path = dir.File("inverted.bin");
  const auto written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  const std::vector<uint8_t> stored = ReadBytes(path);
  auto reader = OpenIndexed(2, path);
  ASSERT_TRUE(reader);
  reader->Rewind();
  for (const auto& f : written.index) {
    uint32_t size = 0, time = 0;
    bool key = false;
    const uint8_t* frame = reader->ReadNextFrame(size, key, time);
    ASSERT_TRUE(frame);
    ASSERT_EQ(size, f.size);
    for (uint32_t i = 0; i < size; ++i) {
      const uint8_t inFile = stored[f.offset + i];
      ASSERT_EQ(frame[i], i >= 15 && i <= 19 ? uint8_t(~inFile) : inFile) << "byte " << i;
    }
  }
}

TEST(FormatId2, ProgramFileOffsetsCountFromTheVideoSection) {
  TempDir dir;
  for (int layout : {0x10, 0x40, 0x90}) {
    samplegen::RecordingOptions o = Options(2, 5);
    o.frameHeaderLayout = layout;
    o.programFile = true;
    const std::string path = dir.File("program.exe");
    const auto written = samplegen::WriteRecording(o, path);
    ASSERT_TRUE(written.ok()) << written.error;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes[0], 'M');
    // Reads the little-endian word at byte 332 (64 + 24 + 224 + 20) of the program file.
    const uint32_t section = bytes::U32LE(&bytes[64 + 24 + 224 + 20]);
    const uint64_t scanStart = layout == 0x40 ? 128028 : layout == 0x90 ? 12336 : 8028;
    const uint64_t header = layout == 0x10 ? 7 : layout == 0x40 ? 16 : 14;
    // The first frame's offset is that word plus 4, the layout's scan start and its header length;
    // layout 0x10 gives section + 4 + 8028 + 7.
    EXPECT_EQ(written.index.front().offset, section + 4 + scanStart + header) << "layout " << layout;
    auto reader = OpenIndexed(2, path);
    ASSERT_TRUE(reader);
    ExpectEntriesAndFrames(*reader, written.index);
  }
}

// Two access units yield two entries: the first spans up to the second's offset, and the second
// has no bytes yet and a time of 40.
TEST(FormatId24, TwoAccessUnitsGiveTwoEntriesTheSecondOfNoBytes) {
  TempDir dir;
  const std::string path = dir.File("two.ts");
  const auto written = samplegen::WriteRecording(Options(24, 2), path);
  ASSERT_TRUE(written.ok()) << written.error;
  auto reader = OpenIndexed(24, path);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->TotalFrames(), 2u);
  EXPECT_EQ(reader->Entry(0).size, reader->Entry(1).offset - reader->Entry(0).offset);
  EXPECT_EQ(reader->Entry(1).size, 0u);
  EXPECT_EQ(reader->Entry(1).time, 40u);
}

TEST(FormatId27, FramesSpanningBlocksCloseAtTheirLastPacket) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(27, 12);
  o.width = 352;  // key frames of several KiB: they cross 4 KiB blocks
  o.height = 288;
  const std::string path = dir.File("blocks.bin");
  const auto written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  int crossing = 0;
  // Counts frames whose first and last bytes fall in different 4096-byte blocks counted from
  // 0x54000; a frame at 0x54000 + 4000 with 200 bytes crosses.
  for (const auto& f : written.index) crossing += (f.offset - 0x54000) / 4096 != (f.offset + f.size - 1 - 0x54000) / 4096;
  ASSERT_GE(crossing, 2);
  auto reader = OpenIndexed(27, path);
  ASSERT_TRUE(reader);
  ExpectEntriesAndFrames(*reader, written.index);
}

TEST(FormatId53, LongHeaderKeyFramesStart632BytesAfterTheirHeader) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(53, 13);
  o.frameHeaderLayout = 0x10;
  const std::string path = dir.File("long.bin");
  const auto written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  auto reader = OpenIndexed(53, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), 107);
  ASSERT_EQ(reader->TotalFrames(), written.index.size());
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) {
    const quorbel::IndexEntry e = reader->Entry(i);
    // Key frames have their header 632 bytes before the frame and other frames 64 bytes before,
    // and each header must start with the same 32-bit word.
    const uint32_t header = e.framesSinceKey == 0 ? e.offset - 632 : e.offset - 64;
    EXPECT_EQ(bytes::U32LE(&bytes[header]), 0x19730614u) << "frame " << i;
  }
}
