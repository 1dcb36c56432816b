// Readers of the layouts decoded by makers' libraries: index, frames after FixupFrame, decoder config, cuts and junk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/MakerDecoderFormats.h"
#include "tests/readers/ReaderTestSupport.h"
#include "tools/samplegen/Damage.h"

using namespace readertest;

namespace {

struct LayoutCase {
  // Used as the test name through CaseName and PrintTo.
  const char* name;
  int formatId;
  // May be empty; Write calls it only when set, after the shared options.
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Uses the comma operator so that both fields are set within one expression statement.
void Cif(samplegen::RecordingOptions& o) { o.width = 352, o.height = 288; }

const LayoutCase kCases[] = {
    {"FormatId20", 20, {}},
    {"FormatId20DycHik", 20, [](auto& o) { o.dycHikHeader = true; }},
    {"FormatId25", 25, {}},
    {"FormatId25Short", 25, [](auto& o) { o.makerFrameHeaders = true, Cif(o); }},
    {"FormatId35", 35, {}},
    {"FormatId43", 43, {}},
    {"FormatId49", 49, {}},
    {"FormatId50", 50, {}},
    {"FormatId51", 51, {}},
};

std::string CaseName(const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

class MakerLayout : public ::testing::TestWithParam<LayoutCase> {
 protected:
  samplegen::WrittenRecording Write(int frames, const std::string& name = "rec.bin") {
    // The tweak runs after gop is set to 6, so a case can override any option, gop included.
    samplegen::RecordingOptions o = Options(GetParam().formatId, frames);
    o.gop = 6;
    if (GetParam().tweak) GetParam().tweak(o);
    samplegen::WrittenRecording w = samplegen::WriteRecording(o, dir_.File(name));
    EXPECT_TRUE(w.ok()) << w.error;
    return w;
  }
  TempDir dir_;
};

void ExpectEntries(quorbel::FileReader& reader, const std::vector<samplegen::WrittenFrame>& expected,
                   const std::string& what) {
  // ASSERT stops before Entry is asked for indices the reader does not have.
  ASSERT_EQ(reader.TotalFrames(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    const quorbel::IndexEntry e = reader.Entry(uint32_t(i));
    EXPECT_EQ(e.offset, expected[i].offset) << what << ", frame " << i;
    EXPECT_EQ(e.size, expected[i].size) << what << ", frame " << i;
    EXPECT_EQ(e.time, expected[i].time) << what << ", frame " << i;
    // A key frame is one with zero frames since the last key frame.
    EXPECT_EQ(e.framesSinceKey == 0, expected[i].key) << what << ", frame " << i;
  }
}

// What the decoder receives for a written frame: the stored bytes, or for
// FormatIds 49 and 50 the maker frame header rebuilt in front of them.
bool FrameMatches(int formatId, const uint8_t* data, uint32_t size, const samplegen::WrittenFrame& w) {
  // Formats other than 49 and 50 hand over the stored bytes unchanged, so size and checksum must
  // match the written frame.
  if (formatId != 49 && formatId != 50) return size == w.size && samplegen::Adler32(data, size) == w.adler32;
  // For 49 and 50 the decoder gets 12 extra bytes: 00 00 01 0E for a key frame or 0B for a delta
  // frame, then the payload size as little-endian 32-bit, then zero. A 500-byte key frame arrives
  // as 512 bytes beginning 00 00 01 0E F4 01 00 00 00 00 00 00.
  const uint8_t marker[4] = {0, 0, 1, uint8_t(w.key ? 0x0E : 0x0B)};
  return size == w.size + 12 && std::memcmp(data, marker, 4) == 0 && bytes::U32LE(data + 4) == w.size &&
         bytes::U32LE(data + 8) == 0 && samplegen::Adler32(data + 12, w.size) == w.adler32;
}

}  // namespace

TEST_P(MakerLayout, IndexesEveryFrameAndHandsOnWhatTheDecoderTakes) {
  const LayoutCase& c = GetParam();
  const samplegen::WrittenRecording written = Write(13);
  auto reader = OpenIndexed(c.formatId, dir_.File("rec.bin"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), written.codecKind);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
  ExpectEntries(*reader, written.index, "intact");
  // The duration is the span from the first to the last frame time, not the frame count times an
  // interval.
  EXPECT_EQ(reader->Duration(), written.index.back().time - written.index.front().time);

  // Reading starts again from the first entry, whatever state opening left the reader in.
  reader->Rewind();
  for (size_t i = 0; i < written.index.size(); ++i) {
    uint32_t size = 0, time = 0;
    bool key = false;
    const uint8_t* data = reader->ReadNextFrame(size, key, time);
    ASSERT_TRUE(data) << i;
    EXPECT_EQ(key, written.index[i].key) << i;
    if (c.formatId == 43) {
      // The packet headers are gone: one H.264 access unit remains.
      EXPECT_LT(size, written.index[i].size) << i;
      // The first four bytes, read big-endian, equal 1: the frame begins with the start code 00 00
      // 00 01.
      EXPECT_EQ(bytes::U32BE(data), 1u) << i;
    } else {
      EXPECT_TRUE(FrameMatches(c.formatId, data, size, written.index[i])) << i;
    }
  }
}

namespace {

// Cuts at every byte outside the frames' bytes (in long file headers: both
// ends and every 8th byte) and just inside either end of each frame.
std::set<uint64_t> CutPoints(const samplegen::WrittenRecording& written) {
  std::set<uint64_t> cuts;
  // Covers from..to inclusive: every byte in the first and last 32, and every 8th byte between.
  // For a gap of 0..100 that gives 0–31, 69–100 and 32, 40, 48, 56, 64, so a 64 KB header is not
  // cut at every byte.
  auto gap = [&](uint64_t from, uint64_t to) {
    for (uint64_t at = from; at <= to; ++at)
      if (at < from + 32 || at + 32 > to || at % 8 == 0) cuts.insert(at);
  };
  uint64_t from = 0;
  for (const samplegen::WrittenFrame& f : written.index) {
    // A gap is cut only when the frame starts at or after the end of earlier frames. The gap
    // includes f.offset, so the frame start itself is also a cut point.
    if (f.offset >= from) gap(from, f.offset);
    // One byte into the frame and one byte short of its end: in both cases the frame is incomplete
    // and must be dropped.
    cuts.insert({f.offset + 1, f.offset + f.size - 1});
    // The max keeps from from moving backwards, so a later gap never reaches into bytes already
    // covered by a frame.
    from = std::max(from, f.offset + f.size);
  }
  // Ends at fileSize - 1; a cut at fileSize would leave the whole file.
  gap(from, written.fileSize - 1);
  return cuts;
}

}  // namespace

// A cut leaves the frames that end before it; a file too short for any
// may be refused, never misread.
TEST_P(MakerLayout, CutAtEveryHeaderByteKeepsTheWholeFramesBefore) {
  const LayoutCase& c = GetParam();
  const samplegen::WrittenRecording written = Write(7);
  const std::vector<uint8_t> bytes = ReadBytes(dir_.File("rec.bin"));
  const std::set<uint64_t> cuts = CutPoints(written);

  const std::string path = dir_.File("cut.bin");
  for (uint64_t cut : cuts) {
    WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
    std::vector<samplegen::WrittenFrame> left;
    for (const samplegen::WrittenFrame& f : written.index)
      if (f.offset + f.size <= cut) left.push_back(f);
    int32_t error = 0;
    auto reader = OpenIndexed(c.formatId, path, &error);
    // A refusal is accepted only with the header-rejected code and only when no whole frame
    // survives the cut.
    if (!reader) {
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "cut at " << cut;
      EXPECT_TRUE(left.empty()) << "cut at " << cut << " refused with " << left.size() << " whole frames";
      continue;
    }
    ExpectEntries(*reader, left, "cut at " + std::to_string(cut));
    // Every surviving entry must also read back, not just appear in the index.
    EXPECT_EQ(ReadAll(*reader).size(), left.size()) << "cut at " << cut;
  }
}

// Junk where a header should start. The header chains pass over it: every
// frame is indexed (those after it 48 bytes later) and the 48 bytes count as
// skipped. FormatId 43, whose packets carry no length to check, keeps every
// frame before the junk; after 0xFF junk (a packet longer than the file) none.
TEST_P(MakerLayout, JunkAtEveryHeaderIsPassedOver) {
  const LayoutCase& c = GetParam();
  const samplegen::WrittenRecording written = Write(7);
  const std::vector<uint8_t> bytes = ReadBytes(dir_.File("rec.bin"));
  std::set<uint64_t> boundaries;
  // The set merges the equal end offsets that zero-size fillers share with their frame.
  for (const samplegen::WrittenFrame& f : written.index) boundaries.insert(f.offset + f.size);
  // Without the file end, junk is always inserted in front of some later header, never just
  // appended.
  boundaries.erase(bytes.size());
  constexpr size_t kJunk = 48;
  for (uint8_t junkByte : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x01)}) {
    for (uint64_t at : boundaries) {
      std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
      damaged.insert(damaged.end(), kJunk, junkByte);
      damaged.insert(damaged.end(), bytes.begin() + std::ptrdiff_t(at), bytes.end());
      const std::string path = dir_.File("junk.bin");
      WriteBytes(path, damaged);
      std::vector<samplegen::WrittenFrame> before, all;
      for (samplegen::WrittenFrame f : written.index) {
        if (f.offset + f.size <= at) before.push_back(f);
        // A zero-size filler starting at the junk position belongs to the frame that ended there,
        // so it stays; every later or non-empty entry moves by 48.
        if (f.offset > at || (f.offset == at && f.size > 0)) f.offset += kJunk;  // fillers stay with their frame
        all.push_back(f);
      }
      auto reader = OpenIndexed(c.formatId, path);
      ASSERT_TRUE(reader) << "junk at " << at;
      const std::string what = "junk " + std::to_string(junkByte) + " at " + std::to_string(at);
      if (c.formatId != 43) {
        ExpectEntries(*reader, all, what);
        EXPECT_EQ(reader->SkippedBytes(), kJunk) << what;
        EXPECT_EQ(reader->FirstSkippedOffset(), at) << what;
      } else if (junkByte == 0xFF) {
        ExpectEntries(*reader, before, what);
      } else {
        // With 00 or 01 junk, FormatId 43 may index more than the frames before it, so only the
        // prefix is compared, by offset.
        ASSERT_GE(reader->TotalFrames(), before.size()) << what;
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(reader->Entry(uint32_t(i)).offset, before[i].offset) << what;
      }
      const uint32_t total = reader->TotalFrames();
      // Whatever was indexed, every entry must lie inside the damaged file.
      for (uint32_t i = 0; i < total; ++i)
        EXPECT_LE(uint64_t(reader->Entry(i).offset) + reader->Entry(i).size, damaged.size()) << what;
      // Every indexed entry must read back without a failure.
      EXPECT_EQ(ReadAll(*reader).size(), total) << what;
    }
  }
}

// A damaged frame header and 4 KB of junk in the middle of a recording: the
// frames after the damage are indexed again (what is lost are the frames
// whose headers the damage covers, with their empty fillers), the skipped
// bytes are counted, and every entry reads back what the decoder takes.
class MakerHeaderChain : public MakerLayout {};

TEST_P(MakerHeaderChain, FramesAfterDamageInTheMiddleAreIndexed) {
  const LayoutCase& c = GetParam();
  samplegen::RecordingOptions o = Options(c.formatId, 60);
  o.gop = 6;
  // No fillers, so each indexed entry is a real frame that FrameMatches can compare.
  o.filler = false;
  if (c.tweak) c.tweak(o);
  for (bool junk : {false, true}) {
    const std::string path = dir_.File(junk ? "junk.bin" : "header.bin");
    const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
    ASSERT_TRUE(written.ok()) << written.error;
    // Junk overwrites 4096 bytes starting at half the file size, or the header of the middle frame
    // is damaged. The DamagedRecording carries the index, skipped byte count and first skipped
    // offset that the reader must report.
    const samplegen::DamagedRecording damaged =
        junk ? samplegen::OverwriteWithJunk(written, o, path, written.fileSize / 2, 4096)
             : samplegen::DamageFrameHeader(written, o, path, written.index.size() / 2);
    ASSERT_TRUE(damaged.ok()) << damaged.error;
    // Confirms the damage actually cost frames, so the test checks recovery and not an untouched
    // file.
    ASSERT_LT(damaged.index.size(), written.index.size());
    const std::string what = junk ? "junk" : "damaged header";
    auto reader = OpenIndexed(c.formatId, path);
    ASSERT_TRUE(reader) << what;
    ExpectEntries(*reader, damaged.index, what);
    EXPECT_EQ(reader->SkippedBytes(), damaged.skippedBytes) << what;
    EXPECT_EQ(reader->FirstSkippedOffset(), damaged.firstSkipped) << what;
    reader->Rewind();
    for (size_t i = 0; i < damaged.index.size(); ++i) {
      uint32_t size = 0, time = 0;
      bool key = false;
      const uint8_t* data = reader->ReadNextFrame(size, key, time);
      ASSERT_TRUE(data) << what << ", frame " << i;
      EXPECT_TRUE(FrameMatches(c.formatId, data, size, damaged.index[i])) << what << ", frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MakerLayout, ::testing::ValuesIn(kCases), CaseName);
// FormatId 43's packets have no header to check after damage.
INSTANTIATE_TEST_SUITE_P(Layouts, MakerHeaderChain, ::testing::ValuesIn([] {
                           // Leaves out FormatId 43, whose packets carry no length that a chain
                           // could check after damage.
                           std::vector<LayoutCase> chains;
                           for (const LayoutCase& c : kCases)
                             if (c.formatId != 43) chains.push_back(c);
                           return chains;
                         }()),
                         CaseName);

TEST(MakerLayouts, FourHkhHeaderAddsTwoEmptyEntriesAfterEachDeltaFrame) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(20, 4);
  o.gop = 4;
  o.dycHikHeader = true;
  ASSERT_TRUE(samplegen::WriteRecording(o, dir.File("rec.bin")).ok());
  auto reader = OpenIndexed(20, dir.File("rec.bin"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), quorbel::kCodecDycHik);
  // Four frames with a gop of 4 are one key frame and three delta frames. Each delta frame is
  // followed by two empty entries: 1 + 3 * 3 = 10.
  ASSERT_EQ(reader->TotalFrames(), 1u + 3u * 3u);
  for (uint32_t i = 0; i < 10; ++i) {
    const quorbel::IndexEntry e = reader->Entry(i);
    // Only entries 0, 1, 4 and 7 carry data; the rest are empty.
    EXPECT_EQ(e.size == 0, i != 0 && i % 3 != 1) << i;
    EXPECT_EQ(e.time, 40 * i) << i;
    if (e.size == 0) {
      // An empty entry sits at the end of the entry before it, so it points at no bytes of its
      // own.
      EXPECT_EQ(e.offset, reader->Entry(i - 1).offset + reader->Entry(i - 1).size) << i;
    }
  }
}

TEST(MakerLayouts, ResolutionCodeReachesTheDecoderConfig) {
  struct Case {
    int formatId;
    int width, height;
    int32_t code;
  };
  // The 4-byte config is a little-endian code chosen from the format and the picture size; for
  // FormatId 51, 352×288 maps to CIF and 176×144 to D1.
  for (const Case& c : {Case{49, 352, 288, quorbel::kResolutionCif}, Case{50, 704, 576, quorbel::kResolutionD1},
                        Case{51, 352, 288, quorbel::kResolutionCif}, Case{51, 176, 144, quorbel::kResolutionD1}}) {
    TempDir dir;
    samplegen::RecordingOptions o = Options(c.formatId, 2);
    o.width = c.width, o.height = c.height;
    ASSERT_TRUE(samplegen::WriteRecording(o, dir.File("rec.bin")).ok());
    auto reader = OpenIndexed(c.formatId, dir.File("rec.bin"));
    ASSERT_TRUE(reader);
    int32_t length = 0;
    const uint8_t* config = reader->DecoderConfig(length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(int32_t(bytes::U32LE(config)), c.code) << c.formatId << " " << c.width;
  }
}

TEST(MakerLayouts, ShortHhdvWithAnUnknownResolutionCodeKeepsSizeAndCodeZero) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(25, 3);
  o.makerFrameHeaders = true;
  Cif(o);
  ASSERT_TRUE(samplegen::WriteRecording(o, dir.File("rec.bin")).ok());
  std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
  for (uint8_t code : {uint8_t(1), uint8_t(2)}) {
    // Byte 4 of the same buffer is overwritten in each pass. Code 2 yields 352×288 and the CIF
    // code, while code 1 leaves both the size and the config code at zero.
    bytes[4] = code;
    WriteBytes(dir.File("code.bin"), bytes);
    auto reader = OpenIndexed(25, dir.File("code.bin"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->CodecKindOf(), quorbel::kCodecHh5kDecoder);
    EXPECT_EQ(reader->Width(), code == 2 ? 352 : 0);
    EXPECT_EQ(reader->Height(), code == 2 ? 288 : 0);
    int32_t length = 0;
    const uint8_t* config = reader->DecoderConfig(length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(int32_t(bytes::U32LE(config)), code == 2 ? quorbel::kResolutionCif : 0);
  }
}

TEST(MakerLayouts, FirstA0A46801HeaderNeverGivesThePictureSize) {
  TempDir dir;
  ASSERT_TRUE(samplegen::WriteRecording(Options(49, 3), dir.File("rec.bin")).ok());
  std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
  // Writes 704×576 into bytes 4 to 7 of the first header; the reader still reports 176×144, so it
  // takes the size from somewhere else.
  bytes::PutU16LE(&bytes[4], 704);
  bytes::PutU16LE(&bytes[6], 576);
  WriteBytes(dir.File("sized.bin"), bytes);
  auto reader = OpenIndexed(49, dir.File("sized.bin"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Width(), 176);
  EXPECT_EQ(reader->Height(), 144);
}

// FixupFrame of FormatId 43 on packets built by hand: sizes of the packets'
// payloads in, one payload of their sum out, bytes in order.
TEST(MakerLayouts, KaerFramesLoseTheirPacketHeaders) {
  TempDir dir;
  WriteBytes(dir.File("rec.bin"), std::vector<uint8_t>{'K', 'A', 'E', 'R', 'H', '.', '2', '6', '4'});
  // The reader is made by the format's factory and never opened; FixupFrame is called on it
  // directly.
  auto reader = quorbel::FindFormat(43)->factory(0);
  for (const std::vector<uint16_t>& payloads : {std::vector<uint16_t>{700}, std::vector<uint16_t>{1000, 1000, 500}}) {
    std::vector<uint8_t> frame, expected;
    for (uint16_t length : payloads) {
      // A 12-byte packet header whose first byte is 7 and rest zero, except for the payload
      // length, little-endian, at byte 10.
      uint8_t header[12] = {7};
      bytes::PutU16LE(header + 10, length);
      frame.insert(frame.end(), header, header + 12);
      for (uint16_t i = 0; i < length; ++i) {
        // Payload bytes depend on both the position and the length, so payloads of equal length in
        // one frame still differ. The expected output is built up in step.
        frame.push_back(uint8_t(i * 13 + length));
        expected.push_back(frame.back());
      }
    }
    uint32_t size = uint32_t(frame.size());
    // The size is updated in place. For payloads of 1000, 1000 and 500, 2536 bytes go in and 2500
    // come out.
    reader->FixupFrame(frame.data(), size, size, quorbel::IndexEntry{});
    ASSERT_EQ(size, expected.size());
    // The payloads are packed together in their original order, starting at the first byte of the
    // frame.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin()));
  }
}
