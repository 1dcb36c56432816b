#pragma once
// Recognition of a recording by its bytes: the fixed probe order, one row per
// format with its FormatId, its probe and its reader.
#include <cstdint>
#include <memory>
#include <span>

#include "player/readers/FileReader.h"
#include "player/readers/FormatNames.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

using Probe = bool (*)(ProbeSource& source);
using ReaderFactory = std::unique_ptr<FileReader> (*)(int32_t portTag);

struct FormatRow {
  int32_t formatId;        // 1..56, or kFallbackFormatId (FormatName says what it is)
  Probe probe;
  ReaderFactory factory;   // null while no reader is built for the format
  bool openOnly;           // tried when a file is opened, never by the Probe export
};

// Every row in probe order; the first row whose probe matches decides.
std::span<const FormatRow> ProbeTable();
// The row of formatId, or null.
const FormatRow* FindFormat(int32_t formatId);

// FormatId (1..56) of the first probe in the order that matches, or 0. The
// open-only rows (FormatId 23 and the fallback) are not tried.
int32_t ProbeFormat(ProbeSource& source);

struct CreatedReader {
  int32_t formatId = 0;  // 0: no probe matched; kFallbackFormatId: the fallback matched
  std::unique_ptr<FileReader> reader;  // null when no reader is built for it
};
// Every row in order, open-only rows included; the reader of the first match.
CreatedReader CreateReader(ProbeSource& source, int32_t portTag);

}  // namespace quorbel
