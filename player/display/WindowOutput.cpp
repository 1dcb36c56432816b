#include "player/display/WindowOutput.h"
