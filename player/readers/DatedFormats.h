#pragma once
// Formats that carry a recording date per frame (their readers draw it over the picture).
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat10(ProbeSource& source);
bool ProbeFormat12(ProbeSource& source);
bool ProbeFormat30(ProbeSource& source);
bool ProbeFormat40(ProbeSource& source);
bool ProbeFormat56(ProbeSource& source);

}  // namespace quorbel
