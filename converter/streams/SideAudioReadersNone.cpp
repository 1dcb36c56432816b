// No side audio reader yet: every kind converts without side sound.
#include "converter/streams/SideAudioReaders.h"

namespace trelvix {

std::unique_ptr<SideAudioReader> NewSideAudioReader(BackendKind, BackendVariant) { return nullptr; }

}  // namespace trelvix
