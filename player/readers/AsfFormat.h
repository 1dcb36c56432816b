#pragma once
// ASF recordings with MPEG-4 Part 2 or H.264 video (FormatId 52).
// Probe only, until the reader is built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat52(ProbeSource& source);

}  // namespace quorbel
