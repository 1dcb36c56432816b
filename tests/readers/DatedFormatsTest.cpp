// The dated layouts (FormatIds 10, 12, 30, 40, 56): subtypes, skipped records, clocks, dates, damage and truncation.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <ostream>

#include "platform/ByteOrder.h"
#include "player/overlay/DateOverlay.h"
#include "tests/readers/ReaderTestSupport.h"
#include "testing/support/ScopedEnv.h"

using namespace readertest;

using testsupport::ScopedTimeZone;

namespace {

struct Layout {
  const char* name;
  int formatId;
  bool h264Subtype;
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

const Layout kLayouts[] = {
    {"FormatId10", 10, false}, {"FormatId10H264", 10, true}, {"FormatId12", 12, false},
    {"FormatId30", 30, false}, {"FormatId40", 40, false},    {"FormatId56", 56, false},
};

samplegen::RecordingOptions LayoutOptions(const Layout& l, int frames) {
  samplegen::RecordingOptions o = Options(l.formatId, frames);
  o.h264Subtype = l.h264Subtype;
  o.gop = 4;
  return o;
}

samplegen::WrittenRecording Generate(const samplegen::RecordingOptions& o, const std::string& path) {
  samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
  EXPECT_TRUE(w.ok()) << w.error;
  return w;
}

// The luma plane of a 352x288 grey picture after the reader drew its date.
std::vector<uint8_t> DrawnByReader(quorbel::FileReader& reader) {
  std::vector<uint8_t> picture(352 * 288, 100);
  reader.DrawTimestamp(picture.data(), 352, 288, 0);
  return picture;
}
std::vector<uint8_t> Drawn(const quorbel::overlay::DateTime& when) {
  std::vector<uint8_t> picture(352 * 288, 100);
  quorbel::overlay::DrawDateTime(picture.data(), 352, 288, 0, when);
  return picture;
}

class DatedLayout : public ::testing::TestWithParam<Layout> {
 protected:
  TempDir dir_;
};

}  // namespace

// Cuts at the boundaries of the file header, of every record header and of
// the skipped records between frames, and every few bytes inside them: the
// recording opens with exactly the frames wholly before the cut, or is
// refused with the header error.
TEST_P(DatedLayout, CutAtHeaderBoundariesOpensOrIsRefusedCleanly) {
  const Layout l = GetParam();
  const samplegen::WrittenRecording written = Generate(LayoutOptions(l, 6), dir_.File("whole.bin"));
  ASSERT_TRUE(written.ok());
  const std::vector<uint8_t> bytes = ReadBytes(dir_.File("whole.bin"));

  std::vector<uint64_t> cuts;
  // Both ends and their neighbours, and every step-th byte between.
  auto addRange = [&](uint64_t from, uint64_t to, uint64_t step) {
    for (uint64_t at = from; at < to; at += step) cuts.push_back(at);
    for (uint64_t at : {from + 1, to - 1, to, to + 1}) cuts.push_back(at);
  };
  const uint64_t first = written.index.front().offset;
  addRange(0, 16, 1);
  addRange(first < 128 ? 0 : first - 128, first, 4);
  for (size_t i = 1; i < written.index.size(); ++i) {
    const samplegen::WrittenFrame& previous = written.index[i - 1];
    addRange(previous.offset + previous.size - 1, written.index[i].offset, 6);
    cuts.push_back(previous.offset + previous.size / 2);
  }
  addRange(bytes.size() - 2, bytes.size() - 1, 1);

  int opened = 0;
  for (uint64_t cut : cuts) {
    if (cut >= bytes.size()) continue;
    const std::string path = dir_.File("cut.bin");
    WriteBytes(path, bytes.data(), size_t(cut));
    int32_t error = 0;
    auto reader = OpenIndexed(l.formatId, path, &error);
    if (!reader) {
      ASSERT_EQ(error, quorbel::kReaderHeaderRejected) << "cut at " << cut;
      continue;
    }
    ++opened;
    std::vector<samplegen::WrittenFrame> whole;
    for (const auto& f : written.index)
      if (f.offset + f.size <= cut) whole.push_back(f);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ExpectIndex(*reader, whole);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(opened, 10);
}

// Bytes changed in record headers and anywhere: every entry lies within the
// file and reads back.
TEST_P(DatedLayout, ChangedBytesNeverLeadOutsideTheFile) {
  const Layout l = GetParam();
  const samplegen::WrittenRecording written = Generate(LayoutOptions(l, 16), dir_.File("whole.bin"));
  ASSERT_TRUE(written.ok());
  const std::vector<uint8_t> good = ReadBytes(dir_.File("whole.bin"));
  std::mt19937 random(uint32_t(l.formatId) * 7919u + l.h264Subtype);
  for (int round = 0; round < 30; ++round) {
    std::vector<uint8_t> bad = good;
    for (int c = 0; c < 1 + round % 5; ++c) {
      // Half the changes in the 96 bytes before a frame, where its header is.
      const samplegen::WrittenFrame& f = written.index[random() % written.index.size()];
      const size_t at = c % 2 ? random() % bad.size() : f.offset - 1 - random() % std::min<uint64_t>(f.offset, 96);
      bad[at] = uint8_t(random());
    }
    WriteBytes(dir_.File("bad.bin"), bad);
    int32_t error = 0;
    auto reader = OpenIndexed(l.formatId, dir_.File("bad.bin"), &error);
    if (!reader) {
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "round " << round;
      continue;
    }
    const uint32_t total = reader->TotalFrames();
    for (uint32_t i = 0; i < total; ++i)
      ASSERT_LE(uint64_t(reader->Entry(i).offset) + reader->Entry(i).size, bad.size()) << "round " << round;
    EXPECT_EQ(ReadAll(*reader).size(), total) << "round " << round;
  }
}

TEST_P(DatedLayout, SkippedRecordsBetweenFramesAndLeadingDeltaFrames) {
  const Layout l = GetParam();
  samplegen::RecordingOptions o = LayoutOptions(l, 20);
  o.leadingDeltaFrames = l.formatId == 40 ? 0 : 2;  // Motion JPEG has no delta frames
  const samplegen::WrittenRecording written = Generate(o, dir_.File("rec.bin"));
  auto reader = OpenIndexed(l.formatId, dir_.File("rec.bin"));
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  EXPECT_EQ(reader->CodecKindOf(), written.codecKind);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
}

INSTANTIATE_TEST_SUITE_P(Readers, DatedLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(FormatId10, SubtypeChoosesCodecAndDeclaredSize) {
  TempDir dir;
  for (bool h264 : {false, true}) {
    samplegen::RecordingOptions o = Options(10, 8);
    o.h264Subtype = h264;
    Generate(o, dir.File("rec.bin"));
    auto reader = OpenIndexed(10, dir.File("rec.bin"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->CodecKindOf(), h264 ? 7 : 4);
    EXPECT_EQ(reader->Width(), h264 ? 352 : 0);
    EXPECT_EQ(reader->Height(), h264 ? 288 : 0);
  }
  // Any other subtype is refused.
  std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
  std::memcpy(&bytes[4], "265D", 4);
  WriteBytes(dir.File("other.bin"), bytes);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(10, dir.File("other.bin"), &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

// A length below 64 would put the next header behind this one: the header is
// damaged, its frame lost, and the index goes on at the next header.
TEST(FormatId12, LengthBelow64LosesThatFrameOnly) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(12, 16);
  o.filler = false;
  const samplegen::WrittenRecording written = Generate(o, dir.File("rec.bin"));
  for (uint32_t length : {0u, 10u, 63u}) {
    std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
    const uint32_t header = written.index[7].offset - 92;
    ASSERT_EQ(bytes::U32LE(&bytes[header + 8]), written.index[7].size + 64);
    bytes::PutU32LE(&bytes[header + 8], length);
    WriteBytes(dir.File("bad.bin"), bytes);
    auto reader = OpenIndexed(12, dir.File("bad.bin"));
    ASSERT_TRUE(reader);
    SCOPED_TRACE("length " + std::to_string(length));
    std::vector<samplegen::WrittenFrame> left = written.index;
    left.erase(left.begin() + 7);
    for (size_t i = 0; i < left.size(); ++i) left[i].time = uint32_t(40 * i);
    ExpectIndex(*reader, left);
    EXPECT_EQ(reader->FirstSkippedOffset(), header);
    EXPECT_EQ(reader->SkippedBytes(), written.index[8].offset - 92 - header);
  }
}

// A recording time of 0 is 1970-01-01 00:00:00 UTC, shown in local time: the
// evening before in a zone west of Greenwich.
TEST(FormatId12, TimeZeroShowsTheStartOf1970InLocalTime) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(12, 4);
  o.startDate = 0;
  Generate(o, dir.File("rec.bin"));
  const struct {
    const char* tz;
    quorbel::overlay::DateTime shown;
  } zones[] = {{"UTC0", {1970, 1, 1, 0, 0, 0}}, {"EST5", {1969, 12, 31, 19, 0, 0}}, {"JST-9", {1970, 1, 1, 9, 0, 0}}};
  for (const auto& zone : zones) {
    ScopedTimeZone scoped(zone.tz);
    auto reader = OpenIndexed(12, dir.File("rec.bin"));
    ASSERT_TRUE(reader);
    uint32_t size, time;
    bool key;
    ASSERT_TRUE(reader->ReadNextFrame(size, key, time));
    EXPECT_EQ(DrawnByReader(*reader), Drawn(zone.shown)) << zone.tz;
  }
}

// Sound packets (kinds 0x10 and 0x30) are stepped over; the clock counts
// 80 ms per picture, so the rate is 12.5 frames per second.
TEST(FormatId30, SoundPacketsSkippedAndEightyMillisecondClock) {
  TempDir dir;
  const samplegen::WrittenRecording written = Generate(Options(30, 20), dir.File("rec.bin"));
  const std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
  int sound = 0;
  for (size_t p = 0; p + 96 <= bytes.size(); p += 96 + bytes::U16LE(&bytes[p + 4])) sound += bytes[p + 6] == 0x10 || bytes[p + 6] == 0x30;
  EXPECT_GT(sound, 1);
  auto reader = OpenIndexed(30, dir.File("rec.bin"));
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) EXPECT_EQ(reader->Entry(i).time, 80 * i);
  EXPECT_FLOAT_EQ(reader->FrameRate(), 12.5f);
}

TEST(FormatId30, VideoPacketWithoutAPictureIsRefused) {
  TempDir dir;
  const samplegen::WrittenRecording written = Generate(Options(30, 6), dir.File("rec.bin"));
  std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
  bytes[written.index[2].offset + 3] = 0xB0;  // the third picture now begins a sequence
  WriteBytes(dir.File("bad.bin"), bytes);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(30, dir.File("bad.bin"), &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

// Sound and JUNK chunks are stepped over, odd sizes with their pad byte, and
// every picture is a key frame.
TEST(FormatId40, OtherChunksAndPadBytesAreSteppedOver) {
  TempDir dir;
  const samplegen::WrittenRecording written = Generate(Options(40, 20), dir.File("rec.bin"));
  const std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
  std::map<std::string, int> chunks;
  int oddPictures = 0;
  for (size_t p = 2048; p + 8 <= bytes.size();) {
    const uint32_t size = bytes::U32LE(&bytes[p + 4]);
    const std::string id(bytes.begin() + long(p), bytes.begin() + long(p) + 4);
    chunks[id] += 1;
    oddPictures += id == "00db" && size % 2;
    p += 8 + size + size % 2;
  }
  EXPECT_EQ(chunks["00db"], 20);
  EXPECT_GT(chunks["01wb"], 0);
  EXPECT_GT(chunks["JUNK"], 0);
  EXPECT_GT(oddPictures, 0);
  auto reader = OpenIndexed(40, dir.File("rec.bin"));
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) EXPECT_EQ(reader->Entry(i).framesSinceKey, 0u) << i;
}

TEST(FormatId40, TrailerDateIsShownAsStored) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(40, 3);
  o.startDate = 951825599;  // 2000-02-29 11:59:59 UTC
  Generate(o, dir.File("rec.bin"));
  for (const char* tz : {"UTC0", "JST-9"}) {
    ScopedTimeZone scoped(tz);
    auto reader = OpenIndexed(40, dir.File("rec.bin"));
    ASSERT_TRUE(reader);
    uint32_t size, time;
    bool key;
    ASSERT_TRUE(reader->ReadNextFrame(size, key, time));
    EXPECT_EQ(DrawnByReader(*reader), Drawn({2000, 2, 29, 11, 59, 59})) << tz;
  }
}

// A picture that begins with an IDR slice (no parameter sets before it)
// ends the index at its chunk.
TEST(FormatId56, IdrSliceWithoutParameterSetsEndsTheIndex) {
  TempDir dir;
  const samplegen::WrittenRecording written = Generate(Options(56, 16), dir.File("rec.bin"));
  for (size_t at : {size_t(1), size_t(8), size_t(13)}) {
    std::vector<uint8_t> bytes = ReadBytes(dir.File("rec.bin"));
    const size_t chunk = written.index[at].offset - 55;
    ASSERT_EQ(bytes::U32LE(&bytes[chunk]), 0xE00005BFu);
    bytes[chunk + 59] = uint8_t((bytes[chunk + 59] & 0xE0) | 5);
    WriteBytes(dir.File("idr.bin"), bytes);
    auto reader = OpenIndexed(56, dir.File("idr.bin"));
    ASSERT_TRUE(reader);
    SCOPED_TRACE("IDR at frame " + std::to_string(at));
    ExpectIndex(*reader, {written.index.begin(), written.index.begin() + long(at)});
  }
}

TEST(FormatId56, TimesComeFromTheChunkHeaders) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(56, 10);
  o.startTimeMs = 5000;
  o.frameIntervalMs = 33;
  const samplegen::WrittenRecording written = Generate(o, dir.File("rec.bin"));
  auto reader = OpenIndexed(56, dir.File("rec.bin"));
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  EXPECT_EQ(reader->Entry(0).time, 5000u);
  EXPECT_EQ(reader->Entry(9).time, 5000u + 9 * 33);
}
