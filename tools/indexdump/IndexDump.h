#pragma once
// What qzdump prints for a reader whose index is complete: a summary line
// and one line per indexed frame, read back through the reader. The reader
// tests compare the same lines with their reference tables.
#include <cstdint>
#include <string>
#include <vector>

#include "player/readers/FileReader.h"

namespace indexdump {

// "# format N (name) codec C size WxH frames F duration D fps R", followed by
// " skipped B at O" when the index passed over B damaged bytes from offset O.
std::string SummaryLine(quorbel::FileReader& reader, int32_t formatId);

// index, offset, size, time, key, adler32 of the bytes read back; a frame
// that cannot be read gives "index, offset, size, time, key, read failed" and
// clears ok.
std::vector<std::string> FrameLines(quorbel::FileReader& reader, bool& ok);

}  // namespace indexdump
