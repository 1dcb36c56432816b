#pragma once
// Formats that carry a recording date per frame; their readers keep the date
// of every indexed frame, and the player draws it over the picture.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

bool ProbeFormat10(ProbeSource& source);
bool ProbeFormat12(ProbeSource& source);
bool ProbeFormat30(ProbeSource& source);
bool ProbeFormat40(ProbeSource& source);
bool ProbeFormat56(ProbeSource& source);

std::unique_ptr<FileReader> NewFormat10Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat12Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat30Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat40Reader(int32_t portTag);
std::unique_ptr<FileReader> NewFormat56Reader(int32_t portTag);

}  // namespace quorbel
