#include "player/api/PictureOutput.h"

namespace quorbel {

// The display module's window output is not in yet: ports on the window road
// play without pictures until it is.
std::unique_ptr<PictureOutput> CreateWindowPictureOutput() { return nullptr; }

}  // namespace quorbel
