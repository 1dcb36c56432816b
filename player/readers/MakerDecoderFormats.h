#pragma once
// Formats decoded by makers' decoder libraries.
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat20(ProbeSource& source);
bool ProbeFormat25(ProbeSource& source);
bool ProbeFormat35(ProbeSource& source);
bool ProbeFormat43(ProbeSource& source);
bool ProbeFormat49(ProbeSource& source);
bool ProbeFormat50(ProbeSource& source);
bool ProbeFormat51(ProbeSource& source);

}  // namespace quorbel
