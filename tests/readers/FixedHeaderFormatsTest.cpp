// Each reader on a generated recording: index, frames read back, clocks, duration, rate, picture description.
#include <gtest/gtest.h>

#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

class FixedHeaderFormat : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir_;
};

}  // namespace

TEST_P(FixedHeaderFormat, IndexesEveryFrameAndReadsItBack) {
  const int formatId = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(formatId, 30);
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  ASSERT_EQ(written.index.size(), 30u);
  // The last frame ends exactly at the end of the file; it is whole and indexed.
  EXPECT_EQ(written.index.back().offset + written.index.back().size, written.fileSize);

  const int before = completions[0].load();
  auto reader = OpenIndexed(formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->IndexComplete());
  EXPECT_EQ(CompletionsReaching(0, before + 1), before + 1);
  EXPECT_EQ(reader->CodecKindOf(), written.codecKind);
  EXPECT_EQ(reader->Width(), written.width);
  EXPECT_EQ(reader->Height(), written.height);
  ExpectIndex(*reader, written.index);

  // Key frames every 12 frames; times 40 ms apart on either clock.
  for (size_t i = 0; i < written.index.size(); ++i) EXPECT_EQ(written.index[i].key, i % 12 == 0) << i;
  const uint32_t first = samplegen::HasOwnClock(formatId) ? o.startTimeMs : 0;
  EXPECT_EQ(written.index.front().time, first);
  EXPECT_EQ(reader->Duration(), 29u * 40u);
  EXPECT_FLOAT_EQ(reader->FrameRate(), 25.0f);
}

TEST_P(FixedHeaderFormat, OwnClockOrSyntheticClock) {
  // A clock of 33 ms steps starting at 0 shows which formats keep their own
  // time (zero included) and which count 40 ms per indexed frame. FormatId 1
  // refuses a zero start time, so its clock starts one step later.
  const int formatId = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(formatId, 16);
  o.startTimeMs = formatId == 1 ? 33 : 0;
  o.frameIntervalMs = 33;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  auto reader = OpenIndexed(formatId, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  const uint32_t step = samplegen::HasOwnClock(formatId) ? 33 : 40;
  const uint32_t first = samplegen::HasOwnClock(formatId) ? o.startTimeMs : 0;
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) EXPECT_EQ(reader->Entry(i).time, first + i * step);
  EXPECT_EQ(reader->Duration(), 15 * step);
  EXPECT_NEAR(reader->FrameRate(), 1000.0 / step, 0.01);
}

TEST_P(FixedHeaderFormat, FrameBeyondTheEndIsNotIndexed) {
  // Cut one byte, then half, of the last frame: the frame runs past the end of
  // the file and is left out; everything before it stays.
  const int formatId = GetParam();
  for (uint32_t cut : {1u, 400u}) {
    const std::string path = dir_.File("cut" + std::to_string(cut) + ".bin");
    samplegen::RecordingOptions o = Options(formatId, 14);
    o.truncateLastFrameBy = cut;
    const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
    ASSERT_TRUE(written.ok()) << written.error;
    ASSERT_EQ(written.index.size(), 13u);
    auto reader = OpenIndexed(formatId, path);
    ASSERT_TRUE(reader) << "cut " << cut;
    ExpectIndex(*reader, written.index);
  }
}

TEST_P(FixedHeaderFormat, LeadingDeltaFramesAreNotIndexed) {
  const int formatId = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(formatId, 14);
  o.leadingDeltaFrames = 3;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  int32_t error = 0;
  auto reader = OpenIndexed(formatId, path, &error);
  if (formatId == 4) {
    // This layout must open on a key frame.
    EXPECT_FALSE(reader);
    EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
    return;
  }
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  ASSERT_EQ(reader->TotalFrames(), 14u);
  EXPECT_EQ(reader->Entry(0).framesSinceKey, 0u);
  // Own clocks keep the times written (three frames later than the start);
  // the synthetic clock starts at the first indexed frame.
  EXPECT_EQ(reader->Entry(0).time, samplegen::HasOwnClock(formatId) ? o.startTimeMs + 3 * 40 : 0u);
}

INSTANTIATE_TEST_SUITE_P(Readers, FixedHeaderFormat, ::testing::ValuesIn(samplegen::FixedHeaderFormats()),
                         FormatIdName);
