#include "player/decoders/VideoDecoder.h"

namespace quorbel {

// No decoder is built yet: every kind plays without pictures.
std::unique_ptr<VideoDecoder> CreateDecoder(int32_t) { return nullptr; }

}  // namespace quorbel
