#pragma once
// The side audio readers by kind: a second reader over the source file for
// the kinds whose playback library delivers no usable sound.
#include <memory>

#include "converter/backends/BackendKind.h"
#include "converter/engine/sound/SideAudioReader.h"

namespace trelvix {

// The side reader of `kind` and `variant`, or null when the kind has none.
std::unique_ptr<SideAudioReader> NewSideAudioReader(BackendKind kind, BackendVariant variant);

}  // namespace trelvix
