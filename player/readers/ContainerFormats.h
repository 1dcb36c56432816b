#pragma once
// Standard containers: RIFF AVI, MPEG program stream (MPEG-4 Part 2 or H.264), H.264 in 32-byte blocks.
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat36(ProbeSource& source);
bool ProbeFormat37(ProbeSource& source);
bool ProbeFormat48(ProbeSource& source);
bool ProbeFormat54(ProbeSource& source);

}  // namespace quorbel
