#pragma once
// Recognition of a recording by its bytes: the fixed probe order.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

// FormatId (1..56) of the first probe in the order that matches, or 0. The
// FormatId 23 probe and the fallback are not part of it.
int32_t ProbeFormat(ProbeSource& source);

struct CreatedReader {
  int32_t formatId = 0;  // 0: no probe matched; -1: the fallback matched
  std::unique_ptr<FileReader> reader;  // null when no reader is built for it
};
// The probes in order with FormatId 23 between 22 and 24, then the fallback.
CreatedReader CreateReader(ProbeSource& source, int32_t portTag);

}  // namespace quorbel
