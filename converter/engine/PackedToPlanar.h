#pragma once
// Packed Y0 U Y1 V pictures (2 bytes per pixel) to three planes, chroma
// averaged over each pair of rows.
#include <cstdint>

namespace trelvix {

// Converts a picture of width x height (rows of 2 x width bytes). Luma rows
// lie rowLength bytes apart, chroma rows (rowLength + 1) / 2; the chroma
// planes are (width + 1) / 2 x (height + 1) / 2 like every 4:2:0 picture of
// odd size. An odd last column takes its U from its own pixel and the V of the
// pair before it; an odd last row gives a chroma row of its own.
void PackedToPlanar(uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane, const uint8_t* source,
                    int32_t width, int32_t height, int32_t rowLength);

}  // namespace trelvix
