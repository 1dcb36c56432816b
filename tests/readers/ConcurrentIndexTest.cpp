// Reads while the index thread adds entries, across the 16384-entry growth steps; a close while indexing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "player/readers/FixedHeaderFormats.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

samplegen::WrittenRecording ManySmallFrames(int formatId, int frames, const std::string& path) {
  samplegen::RecordingOptions o = Options(formatId, frames);
  o.width = 32;
  o.height = 32;
  o.uniqueFrames = 12;
  samplegen::WrittenRecording w = samplegen::WriteRecording(o, path);
  EXPECT_TRUE(w.ok()) << w.error;
  return w;
}

}  // namespace

TEST(ConcurrentIndex, ReadsFollowTheIndexAcrossGrowthSteps) {
  TempDir dir;
  for (int formatId : {1, 16}) {
    const std::string path = dir.File("many.bin");
    const samplegen::WrittenRecording written = ManySmallFrames(formatId, 40000, path);
    ASSERT_EQ(written.index.size(), 40000u);

    auto reader = quorbel::FindFormat(formatId)->factory(3);
    ASSERT_TRUE(reader->Open(path, &OnIndexComplete, 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t n = 0;
    while (n < written.index.size() && std::chrono::steady_clock::now() < deadline) {
      uint32_t size = 0, time = 0;
      bool key = false;
      const uint8_t* data = reader->ReadNextFrame(size, key, time);
      if (!data) {
        // Caught up with the index thread: poll until it adds more or ends.
        ASSERT_EQ(reader->LastError(), quorbel::kReaderNoFrame);
        if (!reader->Indexing() && n >= reader->TotalFrames()) break;
        std::this_thread::yield();
        continue;
      }
      const samplegen::WrittenFrame& f = written.index[n];
      ASSERT_EQ(size, f.size) << n;
      ASSERT_EQ(key, f.key) << n;
      ASSERT_EQ(time, f.time) << n;
      ASSERT_EQ(samplegen::Adler32(data, size), f.adler32) << n;
      ++n;
    }
    EXPECT_EQ(n, written.index.size()) << "FormatId " << formatId;
    reader->WaitForIndex();
    EXPECT_EQ(reader->TotalFrames(), 40000u);
    EXPECT_TRUE(reader->IndexComplete());
  }
}

TEST(ConcurrentIndex, CloseWhileIndexingStopsTheThread) {
  TempDir dir;
  const std::string path = dir.File("many.bin");
  const samplegen::WrittenRecording written = ManySmallFrames(1, 60000, path);
  for (int round = 0; round < 3; ++round) {
    auto reader = quorbel::NewFormat1Reader(0);
    ASSERT_TRUE(reader->Open(path, &OnIndexComplete, 2));
    // Whatever the index thread reached, it is stopped and joined here.
    EXPECT_EQ(reader->Close(), 1);
    EXPECT_FALSE(reader->Indexing());
    // Open again on the same object and index to the end.
    ASSERT_TRUE(reader->Open(path, &OnIndexComplete, 2));
    reader->WaitForIndex();
    EXPECT_EQ(reader->TotalFrames(), written.index.size());
  }
}
