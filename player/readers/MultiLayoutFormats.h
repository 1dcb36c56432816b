#pragma once
// Multi-layout and packetised formats.
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat2(ProbeSource& source);
bool ProbeFormat21(ProbeSource& source);
bool ProbeFormat24(ProbeSource& source);
bool ProbeFormat27(ProbeSource& source);
bool ProbeFormat45(ProbeSource& source);
bool ProbeFormat53(ProbeSource& source);

}  // namespace quorbel
