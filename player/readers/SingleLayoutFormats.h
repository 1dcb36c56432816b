#pragma once
// Further single-layout formats. FormatId 23 is tried only when a file is
// opened, never by the Probe export.
// Probes only, until the family's readers are built.
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat23(ProbeSource& source);
bool ProbeFormat28(ProbeSource& source);
bool ProbeFormat31(ProbeSource& source);
bool ProbeFormat34(ProbeSource& source);
bool ProbeFormat38(ProbeSource& source);
bool ProbeFormat39(ProbeSource& source);
bool ProbeFormat46(ProbeSource& source);
bool ProbeFormat47(ProbeSource& source);

}  // namespace quorbel
