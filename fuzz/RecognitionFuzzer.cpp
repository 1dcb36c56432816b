// Fuzzes source recognition: the makers' layout tests and the in-house
// library's probe over a file holding the input.
#include <cstddef>
#include <cstdint>

#include "converter/backends/SourceRecognition.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trelvix::SourceInfo info;
  const int result = trelvix::RecogniseSource(fuzz::WriteTempFile("source", data, size), info);
  fuzz::Require(result == trelvix::kRecognised || result == trelvix::kUnknownFormat ||
                    result == trelvix::kUnsupportedLayout || result == trelvix::kUnreadable,
                "recognition answered outside its results");
  fuzz::Require(info.fileSize == size, "recognition reported another file size");
  return 0;
}
