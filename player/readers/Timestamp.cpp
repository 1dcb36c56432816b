#include "player/readers/FileReader.h"

namespace quorbel {

// Placeholder until the timestamp fonts land.
void FileReader::DrawTimestamp(uint8_t*, int32_t, int32_t, int32_t) {}

}  // namespace quorbel
