#pragma once
// Shared pieces of the reader tests: generated recordings, opening a reader
// and waiting for its index, reading it back; folders and file bytes come
// from the test support library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/readers/ProbeOrder.h"
#include "testing/support/Files.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

namespace readertest {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Small and quick unless a test needs more.
// "FormatId5" for test names.
inline std::string FormatIdName(const ::testing::TestParamInfo<int>& info) {
  return "FormatId" + std::to_string(info.param);
}

inline samplegen::RecordingOptions Options(int formatId, int frames = 30) {
  samplegen::RecordingOptions o;
  o.formatId = formatId;
  o.frames = frames;
  o.width = 176;
  o.height = 144;
  o.gop = 12;
  return o;
}

// Counts index-complete reports per callback user value.
inline std::atomic<int> completions[8];
inline void OnIndexComplete(int32_t, int32_t user) { completions[user & 7].fetch_add(1); }
// The index thread reports after it has ended its scan, so a count may lag
// WaitForIndex by a moment: waits (bounded) until completions[user] reaches target.
inline int CompletionsReaching(int user, int target) {
  for (int i = 0; i < 5000 && completions[user & 7].load() < target; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return completions[user & 7].load();
}

// Opens path with the reader of formatId and waits for the whole index.
// Null (and lastError) when Open fails.
inline std::unique_ptr<quorbel::FileReader> OpenIndexed(int formatId, const std::string& path,
                                                        int32_t* lastError = nullptr) {
  const quorbel::FormatRow* row = quorbel::FindFormat(formatId);
  if (!row || !row->factory) return nullptr;
  auto reader = row->factory(0);
  if (!reader->Open(path, &OnIndexComplete, 0)) {
    if (lastError) *lastError = reader->LastError();
    return nullptr;
  }
  reader->WaitForIndex();
  return reader;
}

struct ReadFrame {
  uint32_t size = 0;
  bool key = false;
  uint32_t time = 0;
  uint32_t adler32 = 0;
};

// Every frame through ReadNextFrame from the start; stops at the first null.
inline std::vector<ReadFrame> ReadAll(quorbel::FileReader& reader) {
  std::vector<ReadFrame> frames;
  reader.Rewind();
  for (;;) {
    ReadFrame f;
    const uint8_t* data = reader.ReadNextFrame(f.size, f.key, f.time);
    if (!data) break;
    f.adler32 = samplegen::Adler32(data, f.size);
    frames.push_back(f);
  }
  return frames;
}

// The index and the frames read back equal the expected frames.
inline void ExpectIndex(quorbel::FileReader& reader, const std::vector<samplegen::WrittenFrame>& expected) {
  ASSERT_EQ(reader.TotalFrames(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const quorbel::IndexEntry e = reader.Entry(uint32_t(i));
    EXPECT_EQ(e.offset, expected[i].offset) << "frame " << i;
    EXPECT_EQ(e.size, expected[i].size) << "frame " << i;
    EXPECT_EQ(e.time, expected[i].time) << "frame " << i;
    EXPECT_EQ(e.framesSinceKey == 0, expected[i].key) << "frame " << i;
  }
  const std::vector<ReadFrame> read = ReadAll(reader);
  ASSERT_EQ(read.size(), expected.size());
  EXPECT_EQ(reader.LastError(), quorbel::kReaderNoFrame);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read[i].size, expected[i].readSize ? expected[i].readSize : expected[i].size) << "frame " << i;
    EXPECT_EQ(read[i].key, expected[i].key) << "frame " << i;
    EXPECT_EQ(read[i].time, expected[i].time) << "frame " << i;
    EXPECT_EQ(read[i].adler32, expected[i].adler32) << "frame " << i;
  }
}

}  // namespace readertest
