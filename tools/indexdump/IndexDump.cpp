/*
 * Builds qzdump's text from a FileReader: SummaryLine formats the reader's header values and
 * damage counters, and FrameLines rewinds the reader and reads every indexed frame back in order,
 * so each line's checksum covers the bytes the reader actually returns. Frame lines take the
 * offset from the index entry but size, time and key from the read; a failed read falls back to
 * the entry's own values.
 */
#include "tools/indexdump/IndexDump.h"

#include <cstdio>

#include "player/readers/ProbeOrder.h"
#include "tools/samplegen/IndexTable.h"

namespace indexdump {

std::string SummaryLine(quorbel::FileReader& reader, int32_t formatId) {
  char line[256];
  std::snprintf(line, sizeof line, "# format %d (%s) codec %d size %dx%d frames %u duration %u fps %.3f", formatId,
                quorbel::FormatName(formatId), reader.CodecKindOf(), reader.Width(), reader.Height(),
                reader.TotalFrames(), reader.Duration(), double(reader.FrameRate()));
  std::string summary = line;
  // Damage the index passed over; left out when there is none, so the
  // summaries of intact recordings read as before.
  if (const uint64_t skipped = reader.SkippedBytes()) {
    std::snprintf(line, sizeof line, " skipped %llu at %llu", static_cast<unsigned long long>(skipped),
                  static_cast<unsigned long long>(reader.FirstSkippedOffset()));
    summary += line;
  }
  return summary;
}

std::vector<std::string> FrameLines(quorbel::FileReader& reader, bool& ok) {
  ok = true;
  std::vector<std::string> lines;
  const uint32_t total = reader.TotalFrames();
  // Rewinding makes ReadNextFrame start at frame 0 and stay in step with i.
  reader.Rewind();
  for (uint32_t i = 0; i < total; ++i) {
    const quorbel::IndexEntry e = reader.Entry(i);
    uint32_t size = 0, timeMs = 0;
    bool key = false;
    const uint8_t* data = reader.ReadNextFrame(size, key, timeMs);
    if (!data) {
      char line[128];
      std::snprintf(line, sizeof line, "%u, %u, %u, %u, %d, read failed", i, e.offset, e.size, e.time,
                    e.framesSinceKey == 0 ? 1 : 0);
      lines.push_back(line);
      ok = false;
      continue;
    }
    lines.push_back(samplegen::IndexTableLine(i, e.offset, size, timeMs, key, samplegen::Adler32(data, size)));
  }
  return lines;
}

}  // namespace indexdump
