// Damaged recordings (cut anywhere, bytes changed, damaged headers, junk, zero tails, frames beyond the buffer)
// open or are refused cleanly, and the index resumes after damage. Every entry indexed can be read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/ByteOrder.h"
#include "tests/readers/ReaderTestSupport.h"
#include "tools/samplegen/Damage.h"

using namespace readertest;

namespace {

class DamagedRecording : public ::testing::TestWithParam<int> {
 protected:
  // A recording with every kind of filler the layout has.
  samplegen::WrittenRecording Write(const std::string& path) {
    samplegen::RecordingOptions o = Options(GetParam(), 24);
    o.garbage = GetParam() == 7 || GetParam() == 16;
    samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(w.ok()) << w.error;
    return w;
  }
  TempDir dir_;
};

}  // namespace

TEST_P(DamagedRecording, CutAnywhereKeepsTheWholeFramesBeforeTheCut) {
  const int formatId = GetParam();
  const samplegen::WrittenRecording written = Write(dir_.File("whole.bin"));
  ASSERT_TRUE(written.ok());
  const std::vector<uint8_t> bytes = ReadBytes(dir_.File("whole.bin"));

  std::vector<size_t> cuts = {0, 1, 4, 8, 12, 16, 19, 20, 24, 28, 31, 32, 40, 100, 128, 200, 416, 432, 0xFFFF, 0x10000,
                              0x10008, 0x10014};
  for (size_t i = 1; i < 16; ++i) cuts.push_back(bytes.size() * i / 16);
  for (size_t i : {0u, 1u, 5u, 11u, 12u}) {  // around frame boundaries
    const auto& f = written.index[i];
    for (size_t at : {f.offset - 1, f.offset, f.offset + 1, f.offset + f.size - 1, f.offset + f.size})
      cuts.push_back(at);
  }
  int opened = 0;
  for (size_t cut : cuts) {
    if (cut >= bytes.size()) continue;
    const std::string path = dir_.File("cut.bin");
    WriteBytes(path, bytes.data(), cut);
    int32_t error = 0;
    auto reader = OpenIndexed(formatId, path, &error);
    if (!reader) {
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "cut at " << cut;
      continue;
    }
    ++opened;
    std::vector<samplegen::WrittenFrame> whole;
    for (const auto& f : written.index)
      if (f.offset + f.size <= cut) whole.push_back(f);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ExpectIndex(*reader, whole);
  }
  EXPECT_GT(opened, 10);
}

TEST_P(DamagedRecording, ChangedBytesNeverLeadOutsideTheFile) {
  const int formatId = GetParam();
  const samplegen::WrittenRecording written = Write(dir_.File("whole.bin"));
  ASSERT_TRUE(written.ok());
  const std::vector<uint8_t> good = ReadBytes(dir_.File("whole.bin"));
  std::mt19937 random(uint32_t(formatId) * 7919u);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bad = good;
    const int changes = 1 + round % 6;
    for (int c = 0; c < changes; ++c) {
      // Half the changes hit frame headers, where they matter most.
      size_t at;
      if (c % 2 == 0) {
        const auto& f = written.index[random() % written.index.size()];
        at = f.offset - 1 - random() % std::min<uint64_t>(f.offset, 24);
      } else {
        at = random() % bad.size();
      }
      bad[at] = uint8_t(random());
    }
    const std::string path = dir_.File("bad.bin");
    WriteBytes(path, bad);
    int32_t error = 0;
    auto reader = OpenIndexed(formatId, path, &error);
    if (!reader) {
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "round " << round;
      continue;
    }
    const uint32_t total = reader->TotalFrames();
    for (uint32_t i = 0; i < total; ++i) {
      const quorbel::IndexEntry e = reader->Entry(i);
      ASSERT_LE(uint64_t(e.offset) + e.size, bad.size()) << "round " << round << " entry " << i;
    }
    EXPECT_EQ(ReadAll(*reader).size(), total) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, DamagedRecording, ::testing::ValuesIn(samplegen::FixedHeaderFormats()),
                         FormatIdName);
// The other header chains: the chunks with recorder clocks, the dated layouts
// and the makers' headers whose reads are the stored bytes.
INSTANTIATE_TEST_SUITE_P(ChainFamilies, DamagedRecording,
                         ::testing::Values(22, 29, 41, 44, 55, 10, 12, 30, 40, 56, 20, 25, 35, 51), FormatIdName);

namespace {

// 300 frames, records back to back; one damage per case.
class Resync : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  int FormatId() const { return std::get<0>(GetParam()); }
  bool Junk() const { return std::get<1>(GetParam()); }
  TempDir dir_;
};

std::string ResyncName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  return "FormatId" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Junk20K" : "Header100");
}

}  // namespace

// Expected per case: a damaged header at frame 100 loses exactly that frame
// (and the empty entries that follow a delta frame in some layouts) and skips
// its header and payload; 20 KB of junk from the first header at or after a
// third of the file loses exactly the frames whose headers it covers and
// skips up to the next intact header. Frames keep their bytes and own-clock
// times; synthetic times stay evenly apart.
TEST_P(Resync, IndexResumesAfterTheDamageAndCountsTheSkippedBytes) {
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(FormatId(), 300);
  o.filler = false;
  o.uniqueFrames = 24;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  const samplegen::DamagedRecording damaged =
      Junk() ? samplegen::OverwriteWithJunk(written, o, path, written.fileSize / 3, 20 * 1024)
             : samplegen::DamageFrameHeader(written, o, path, 100);
  ASSERT_TRUE(damaged.ok()) << damaged.error;
  if (Junk()) {
    EXPECT_GE(damaged.skippedBytes, 20u * 1024);
    EXPECT_LT(damaged.index.size(), written.index.size());
  } else {
    size_t frame = 100, lostEntries = 1;
    while (written.index[frame].size == 0) --frame;  // an empty entry belongs to the frame before it
    while (written.index[frame + lostEntries].size == 0) ++lostEntries;
    EXPECT_EQ(damaged.index.size(), written.index.size() - lostEntries);
  }

  auto reader = OpenIndexed(FormatId(), path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, damaged.index);
  EXPECT_EQ(reader->SkippedBytes(), damaged.skippedBytes);
  EXPECT_EQ(reader->FirstSkippedOffset(), damaged.firstSkipped);
}

INSTANTIATE_TEST_SUITE_P(Readers, Resync,
                         ::testing::Combine(::testing::ValuesIn(samplegen::FixedHeaderFormats()), ::testing::Bool()),
                         ResyncName);
// The chunk formats with recorder clocks, the dated formats and the header
// chains of the makers' decoders (49 and 50, whose reads differ from the
// stored bytes, in their own tests), damaged in the middle.
INSTANTIATE_TEST_SUITE_P(ChainFamilies, Resync,
                         ::testing::Combine(::testing::Values(22, 29, 44, 55, 10, 12, 30, 40, 56, 20, 25, 35, 51),
                                            ::testing::Bool()),
                         ResyncName);

// Recorders preallocate their files: 256 MiB of zeros (sparse) after the last
// frame are neither frames nor damage.
TEST_P(DamagedRecording, PreallocatedZeroTailIsNotIndexedNorCountedAsSkipped) {
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(GetParam(), 40);
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  std::filesystem::resize_file(path, written.fileSize + (256u << 20));

  auto reader = OpenIndexed(GetParam(), path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  EXPECT_EQ(reader->Duration(), written.index.back().time - written.index.front().time);
  EXPECT_EQ(reader->SkippedBytes(), 0u);
  EXPECT_EQ(reader->FirstSkippedOffset(), 0u);
}

// A recorder clock set back mid-recording: the duration keeps the longest span
// from the first frame and never wraps below zero.
TEST(Duration, OwnClockGoingBackNeverMakesItNegative) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(1, 30);
  samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The last frame's time (at 8 in its 16-byte header) goes before the first.
  samplegen::WrittenFrame& last = written.index.back();
  last.time = 5;
  bytes::PutU32LE(&bytes[last.offset - 16 + 8], last.time);
  WriteBytes(path, bytes);

  auto reader = OpenIndexed(1, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  EXPECT_EQ(reader->Duration(), written.index[written.index.size() - 2].time - written.index.front().time);
}

TEST(FrameBuffer, LargeFramesGrowTheBufferAndHugeOnesEndTheIndex) {
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  samplegen::RecordingOptions o = Options(1, 5);
  o.filler = false;
  samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  std::vector<uint8_t> bytes = ReadBytes(path);

  auto appendFrame = [&](uint32_t size, uint32_t time, bool writePayload) {
    uint8_t header[16] = {};
    bytes::PutU32LE(header, size);
    bytes::PutU32LE(header + 8, time);
    bytes::PutU32LE(header + 12, 0xB6010000u);  // delta
    bytes.insert(bytes.end(), header, header + 16);
    const uint64_t offset = bytes.size();
    if (writePayload)
      for (uint32_t i = 0; i < size; ++i) bytes.push_back(uint8_t(i * 31 + 7));
    return offset;
  };
  // 1 MiB is beyond the initial 128 KiB buffer and is read back whole.
  const uint64_t bigOffset = appendFrame(1u << 20, 5000, true);
  samplegen::WrittenFrame big;
  big.offset = bigOffset;
  big.size = 1u << 20;
  big.time = 5000;
  big.key = false;
  big.adler32 = samplegen::Adler32(&bytes[bigOffset], big.size);
  written.index.push_back(big);
  // 33 MiB is above what the reader accepts: its header is refused, the
  // search for another meets only the frame's zeros up to the end of the
  // file, so the index ends before it and nothing counts as skipped. The file
  // is extended sparsely, so the frame is whole.
  const uint64_t hugeOffset = appendFrame(33u << 20, 5040, false);
  WriteBytes(path, bytes);
  std::filesystem::resize_file(path, hugeOffset + (33u << 20));

  auto reader = OpenIndexed(1, path);
  ASSERT_TRUE(reader);
  ExpectIndex(*reader, written.index);
  EXPECT_GE(reader->FrameBufferSize(), 1u << 20);
  EXPECT_EQ(reader->SkippedBytes(), 0u);
}
