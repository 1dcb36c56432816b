#pragma once
// The makers' byte-pattern tests of source recognition, in their fixed order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/backends/SourceRecognition.h"
#include "platform/File.h"

namespace trelvix {

// The open source file as the tests see it: reads at offsets, never past
// what the file holds, and one scan buffer shared by the tests of one call.
class RecognitionSource {
 public:
  RecognitionSource(const platform::File& file, uint64_t size) : file_(file), size_(size) {}
  uint64_t Size() const { return size_; }
  // Up to `length` bytes at `offset`; the number read.
  size_t Read(uint64_t offset, uint8_t* buffer, size_t length) const;
  // True only when all `length` bytes were read.
  bool ReadExact(uint64_t offset, uint8_t* buffer, size_t length) const;
  // The first min(file size, limit) bytes, in the shared buffer; `length`
  // receives how many were read.
  const uint8_t* ReadPrefix(size_t limit, size_t& length);

 private:
  const platform::File& file_;
  uint64_t size_;
  std::vector<uint8_t> scan_;
};

// One maker's test: true when the file has that maker's layout, with `info`'s
// picture, sound, stream type, kind and variant filled. `info` arrives with
// those fields cleared; a test that fails may leave values in them.
using LayoutTest = bool (*)(RecognitionSource& source, SourceInfo& info);

struct NamedLayoutTest {
  const char* name;  // the kind it recognises, for diagnostics
  LayoutTest test;
};

// The fifteen makers' tests in the order they are tried.
extern const NamedLayoutTest kMakerLayoutTests[15];

}  // namespace trelvix
