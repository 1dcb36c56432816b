// The further single-layout readers on files cut off or overwritten with junk at every header boundary: they open or refuse, never read past a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

using Bytes = std::vector<uint8_t>;

// Every byte of the start of the file and of the end of its header (every
// 1024th in between, for long headers), and every byte from well before
// frames 1 and 3 (after a skipped record) to their start: the record headers
// and their fields all lie there.
std::set<uint64_t> Boundaries(const samplegen::WrittenRecording& w) {
  constexpr uint64_t kLongestRecordHeader = 96;
  std::set<uint64_t> points;
  const uint64_t first = w.index.front().offset;
  for (uint64_t p = 0; p < first; ++p)
    if (p < 128 || first - p <= kLongestRecordHeader || p % 1024 == 0) points.insert(p);
  for (size_t i : {1, 3}) {
    const uint64_t at = w.index[i].offset;
    for (uint64_t p = at > kLongestRecordHeader ? at - kLongestRecordHeader : 0; p <= at; ++p) points.insert(p);
  }
  points.insert(w.fileSize - 1);
  return points;
}

// Opens path with the reader; when it opens, every indexed frame lies in
// the file and reads back (ASan watches the reads and fixups).
void OpensOrRefusesCleanly(int formatId, const std::string& path, uint64_t fileSize, const std::string& what) {
  int32_t error = 0;
  auto reader = OpenIndexed(formatId, path, &error);
  if (!reader) {
    EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << what;
    return;
  }
  EXPECT_TRUE(reader->IndexComplete()) << what;
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) {
    const quorbel::IndexEntry e = reader->Entry(i);
    ASSERT_LE(uint64_t(e.offset) + e.size, fileSize) << what << ", frame " << i;
  }
  EXPECT_EQ(ReadAll(*reader).size(), reader->TotalFrames()) << what;
}

class SingleLayoutDamage : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir_;
};

}  // namespace

TEST_P(SingleLayoutDamage, CutOffOrOverwrittenAtEveryHeaderBoundaryOpensOrRefusesCleanly) {
  const int formatId = GetParam();
  const std::string source = dir_.File("rec.bin");
  const samplegen::WrittenRecording written = samplegen::WriteRecording(Options(formatId, 6), source);
  ASSERT_TRUE(written.ok()) << written.error;
  const Bytes file = ReadBytes(source);
  const std::string path = dir_.File("damaged.bin");
  for (uint64_t p : Boundaries(written)) {
    WriteBytes(path, file.data(), size_t(p));
    OpensOrRefusesCleanly(formatId, path, p, "cut at " + std::to_string(p));
    Bytes junk = file;
    std::fill(junk.begin() + std::ptrdiff_t(p), junk.begin() + std::ptrdiff_t(std::min<uint64_t>(p + 12, junk.size())),
              uint8_t(0xFF));
    WriteBytes(path, junk);
    OpensOrRefusesCleanly(formatId, path, junk.size(), "junk at " + std::to_string(p));
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, SingleLayoutDamage, ::testing::Values(23, 28, 31, 34, 38, 39, 46, 47), FormatIdName);
