// The chunk readers with recorder clocks: clocks to index times, frames before the first key frame, FormatId 41's table, damage at every header.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

#include "platform/File.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

const std::vector<int> kFormats = {22, 29, 41, 44, 55};

// Opens path with the reader the probe order picks, as the library does, and
// waits for the whole index.
std::unique_ptr<quorbel::FileReader> OpenThroughProbe(int formatId, const std::string& path) {
  platform::File file;
  if (!file.OpenRead(path)) return nullptr;
  quorbel::FileProbeSource source(file);
  quorbel::CreatedReader created = quorbel::CreateReader(source, 0);
  EXPECT_EQ(created.formatId, formatId);
  if (created.formatId != formatId || !created.reader || !created.reader->Open(path, &OnIndexComplete, 0))
    return nullptr;
  created.reader->WaitForIndex();
  return std::move(created.reader);
}

samplegen::WrittenRecording Generate(const samplegen::RecordingOptions& o, const std::string& path) {
  samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
  EXPECT_TRUE(w.ok()) << w.error;
  return w;
}

// Microsecond clocks and the index times they give: with the leftover
// microseconds carried (FormatIds 29, 55) and dropped (22, and 41 with its
// 100 ns clock). FormatId 44 keeps its millisecond clock as it stands.
struct ClockCase {
  const char* name;
  std::vector<uint64_t> clocksUs;
  std::vector<uint32_t> carried;
  std::vector<uint32_t> dropped;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kNearWrapUs = ((uint64_t(1) << 32) - 80) * 1000;

const ClockCase kClockCases[] = {
    {"NtscSteps", {0, 33366, 66733, 100100}, {0, 33, 66, 100}, {0, 33, 66, 99}},
    // The low 32 bits of the microsecond (and 100 ns) clock wrap after the
    // second frame, and so does FormatId 44's millisecond clock.
    {"ClockWraps",
     {kNearWrapUs, kNearWrapUs + 40000, kNearWrapUs + 80000, kNearWrapUs + 120000},
     {0, 40, 80, 120},
     {0, 40, 80, 120}},
    {"PauseThenIrregularSteps",
     {0, 40000, 80000, 5080000, 5113367, 5146734, 5180101},
     {0, 40, 80, 5080, 5113, 5146, 5180},
     {0, 40, 80, 5080, 5113, 5146, 5179}},
    // A recorder clock set back: no time passes, then it goes on from there.
    {"ClockSetBack", {1000000, 1040000, 1080000, 500000, 540000}, {0, 40, 80, 80, 120}, {0, 40, 80, 80, 120}},
};

std::vector<uint32_t> ExpectedTimes(int formatId, const ClockCase& c) {
  if (formatId == 29 || formatId == 55) return c.carried;
  if (formatId == 22 || formatId == 41) return c.dropped;
  std::vector<uint32_t> asStored;
  for (uint64_t us : c.clocksUs) asStored.push_back(uint32_t(us / 1000));
  return asStored;
}

class RecorderClock : public ::testing::TestWithParam<std::tuple<int, ClockCase>> {
 protected:
  TempDir dir_;
};

std::string ClockCaseName(const ::testing::TestParamInfo<std::tuple<int, ClockCase>>& info) {
  return "FormatId" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

class ClockChunkFormat : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir_;
};

// Every FormatId 41 picture is a key frame.
class FormatWithDeltaFrames : public ClockChunkFormat {};

}  // namespace

TEST_P(RecorderClock, BecomesTheIndexTimes) {
  const auto& [formatId, c] = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(formatId, int(c.clocksUs.size()));
  o.clockUs = c.clocksUs;
  const samplegen::WrittenRecording written = Generate(o, path);
  std::vector<uint32_t> writtenTimes;
  for (const auto& f : written.index) writtenTimes.push_back(f.time);
  const std::vector<uint32_t> expected = ExpectedTimes(formatId, c);
  ASSERT_EQ(writtenTimes, expected) << "the sample writer's expectation";

  auto reader = OpenThroughProbe(formatId, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  EXPECT_EQ(reader->CodecKindOf(), written.codecKind);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
  // The span never counts a clock going back (FormatId 44 after its wrap
  // included).
  uint32_t span = 0;
  for (uint32_t t : expected)
    if (t >= expected.front()) span = std::max(span, t - expected.front());
  EXPECT_EQ(reader->Duration(), span);
}

INSTANTIATE_TEST_SUITE_P(Readers, RecorderClock,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kClockCases)),
                         ClockCaseName);

TEST_P(FormatWithDeltaFrames, FramesBeforeTheFirstKeyFrameNeitherCountNorStartTheClock) {
  const int formatId = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(formatId, 14);
  o.leadingDeltaFrames = 3;
  const samplegen::WrittenRecording written = Generate(o, path);
  auto reader = OpenThroughProbe(formatId, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  ASSERT_EQ(reader->TotalFrames(), 14u);
  EXPECT_EQ(reader->Entry(0).framesSinceKey, 0u);
  // The clock starts at the key frame (FormatId 44 keeps the stored time).
  EXPECT_EQ(reader->Entry(0).time, formatId == 44 ? o.startTimeMs + 3 * o.frameIntervalMs : 0u);
  EXPECT_EQ(reader->Duration(), 13 * o.frameIntervalMs);
  EXPECT_FLOAT_EQ(reader->FrameRate(), 25.0f);
}

TEST_P(ClockChunkFormat, FramesCutOffOrJunkAtAnyHeaderOpenCleanly) {
  // A small recording cut at every byte of its headers and skipped chunks (and
  // every 61st byte inside a frame or a long file header): it opens with the whole frames before the
  // cut, or, holding none, may be refused. Then each header is overwritten
  // with junk: what opens keeps every frame before the damage and reads back
  // whatever it indexed.
  const int formatId = GetParam();
  const std::string path = dir_.File("rec.bin");
  const std::string bad = dir_.File("bad.bin");
  samplegen::RecordingOptions o = Options(formatId, 4);
  const samplegen::WrittenRecording written = Generate(o, path);
  const std::vector<uint8_t> good = ReadBytes(path);
  ASSERT_EQ(good.size(), written.fileSize);
  // The file header's size and each frame's header size (FormatId 41: its
  // table record).
  const std::map<int, std::pair<size_t, size_t>> kHeaderSizes = {
      {22, {96, 24}}, {29, {104, 28}}, {41, {16, 16}}, {44, {1428, 24}}, {55, {60, 60}}};
  const auto [fileHeader, frameHeader] = kHeaderSizes.at(formatId);
  // Frame bytes and the unnamed middle of a long file header.
  const auto quiet = [&](uint64_t k) {
    if (k > 32 && k + 8 < fileHeader) return true;
    for (const auto& f : written.index)
      if (k > f.offset + 8 && k + 8 < f.offset + f.size) return true;
    return false;
  };
  for (uint64_t k = 0; k <= good.size(); ++k) {
    if (quiet(k) && k % 61 != 0) continue;
    WriteBytes(bad, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(k)));
    size_t whole = 0;
    while (whole < written.index.size() && written.index[whole].offset + written.index[whole].size <= k) ++whole;
    int32_t error = 0;
    auto reader = OpenIndexed(formatId, bad, &error);
    if (!reader) {
      EXPECT_EQ(whole, 0u) << "cut at " << k;
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "cut at " << k;
      continue;
    }
    std::vector<samplegen::WrittenFrame> expected(written.index.begin(), written.index.begin() + std::ptrdiff_t(whole));
    SCOPED_TRACE("cut at " + std::to_string(k));
    ExpectIndex(*reader, expected);
  }

  // Where each header starts and how long it is.
  std::vector<std::pair<uint64_t, size_t>> headers = {{0, fileHeader}};
  for (size_t i = 0; i < written.index.size(); ++i)
    headers.push_back({formatId == 41 ? 16 + 16 * i : written.index[i].offset - frameHeader, frameHeader});
  for (size_t h = 0; h < headers.size(); ++h) {
    for (int pattern : {0x00, 0xFF, -1}) {
      std::vector<uint8_t> damaged = good;
      for (size_t j = 0; j < headers[h].second; ++j)
        damaged[headers[h].first + j] = pattern >= 0 ? uint8_t(pattern) : uint8_t(j * 151 + h * 7 + 0x3D);
      WriteBytes(bad, damaged);
      SCOPED_TRACE("header " + std::to_string(h) + ", junk " + std::to_string(pattern));
      int32_t error = 0;
      auto reader = OpenIndexed(formatId, bad, &error);
      if (!reader) {
        EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
        continue;
      }
      const size_t intact = h == 0 ? 0 : h - 1;  // frames before the damaged header
      ASSERT_GE(reader->TotalFrames(), intact);
      for (uint32_t i = 0; i < intact; ++i) {
        EXPECT_EQ(reader->Entry(i).offset, written.index[i].offset) << i;
        EXPECT_EQ(reader->Entry(i).size, written.index[i].size) << i;
      }
      for (uint32_t i = 0; i < reader->TotalFrames(); ++i)
        EXPECT_LE(uint64_t(reader->Entry(i).offset) + reader->Entry(i).size, damaged.size()) << i;
      EXPECT_EQ(ReadAll(*reader).size(), reader->TotalFrames());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ClockChunkFormat, ::testing::ValuesIn(kFormats), FormatIdName);
INSTANTIATE_TEST_SUITE_P(Readers, FormatWithDeltaFrames, ::testing::Values(22, 29, 44, 55), FormatIdName);

TEST(FormatId22, RecorderNameGivesThePictureSize) {
  TempDir dir;
  const std::pair<int, int32_t> kWidths[] = {{0, 352}, {1, 352}, {2, 704}};
  for (const auto& [name, width] : kWidths) {
    const std::string path = dir.File("rec" + std::to_string(name) + ".bin");
    samplegen::RecordingOptions o = Options(22, 6);
    o.recorderName = name;
    o.videoChunkFiller = uint16_t(4 * name);
    const samplegen::WrittenRecording written = Generate(o, path);
    auto reader = OpenThroughProbe(22, path);
    ASSERT_TRUE(reader) << "name " << name;
    EXPECT_EQ(reader->Width(), width);
    EXPECT_EQ(reader->Height(), 288);
    ExpectIndex(*reader, written.index);
  }
}

TEST(FormatId41, RecordWithOffsetZeroEndsTheIndex) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(41, 10);
  o.zeroRecordAt = 5;  // the five records after it are valid
  const samplegen::WrittenRecording written = Generate(o, path);
  ASSERT_EQ(written.index.size(), 5u);
  auto reader = OpenThroughProbe(41, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
}

TEST(FormatId41, RecordPastTheEndIsPassedOver) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(41, 10);
  o.recordPastEndAt = 4;
  const samplegen::WrittenRecording written = Generate(o, path);
  ASSERT_EQ(written.index.size(), 9u);
  auto reader = OpenThroughProbe(41, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  // The frame after it keeps its own clock: 40 ms steps, one step missing.
  EXPECT_EQ(reader->Entry(3).time, 120u);
  EXPECT_EQ(reader->Entry(4).time, 200u);
  EXPECT_EQ(reader->FrameBufferSize(), 0x50000u);
}
