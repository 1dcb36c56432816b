#include "player/readers/FixedHeaderReaders.h"

namespace quorbel {

// Placeholder until the family's readers land.
std::unique_ptr<FileReader> NewFixedHeaderReader(int32_t, int32_t) { return nullptr; }

}  // namespace quorbel
