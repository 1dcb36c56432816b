#pragma once
// Packet chains and frame tables.
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat8(ProbeSource& source);
bool ProbeFormat9(ProbeSource& source);
bool ProbeFormat17(ProbeSource& source);
bool ProbeFormat26(ProbeSource& source);
bool ProbeFormat32(ProbeSource& source);

// 0x8765FEDC files; tried only when nothing else matched.
bool ProbeFallback(ProbeSource& source);

}  // namespace quorbel
