#pragma once
// Recognition of a recording's maker layout from its first bytes: which back
// end (kind and variant) reads it, and what its header tells about the
// picture and the sound. File name extensions play no part.
#include <cstdint>
#include <string>

#include "converter/backends/BackendKind.h"

namespace trelvix {

// What recognition tells the conversion job. Meaningful only when the result
// is kRecognised.
struct SourceInfo {
  int64_t fileTime = 0;  // creation time, seconds since 1970
  uint64_t fileSize = 0;
  int32_t width = 0;  // 0 when the header does not give it
  int32_t height = 0;
  int32_t streamType = 0;  // 1 or 2, carried for the later stages
  bool hasAudio = false;
  BackendKind kind = 0;
  BackendVariant variant = 0;
};

enum RecognitionResult : int {
  kRecognised = 1,
  kUnknownFormat = 0,
  kUnsupportedLayout = 3,  // begins with "DBDK" or "IBDK"
  kUnreadable = -1,        // cannot be opened, or 512 bytes or shorter
};

// Runs the makers' tests in their fixed order and, last, the in-house
// library's probe ("Quorbel.dll", loaded on first use and kept).
int RecogniseSource(const std::string& path, SourceInfo& info);

}  // namespace trelvix
