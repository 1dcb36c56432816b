#pragma once
// Chunk formats with recorder clocks.
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat22(ProbeSource& source);
bool ProbeFormat29(ProbeSource& source);
bool ProbeFormat41(ProbeSource& source);
bool ProbeFormat44(ProbeSource& source);
bool ProbeFormat55(ProbeSource& source);

}  // namespace quorbel
