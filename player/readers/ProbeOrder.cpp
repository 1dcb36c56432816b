#include "player/readers/ProbeOrder.h"

namespace quorbel {

// Placeholder until the probe table lands.
int32_t ProbeFormat(ProbeSource&) { return 0; }
CreatedReader CreateReader(ProbeSource&, int32_t) { return {}; }

}  // namespace quorbel
