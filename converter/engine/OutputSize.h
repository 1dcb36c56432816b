#pragma once
// The output picture size choices of a job (the item index of the "Output
// resolution:" list): the picture's own size, Auto, a custom size, then eight
// presets.
#include <cstdint>

namespace trelvix::outputsize {

inline constexpr int32_t kOriginal = 0;
inline constexpr int32_t kAuto = 1;  // half-height and half-width pictures are doubled
inline constexpr int32_t kCustom = 2;
inline constexpr int32_t k160x120 = 3;  // the first preset
inline constexpr int32_t k176x144 = 4;
inline constexpr int32_t k320x240 = 5;
inline constexpr int32_t k352x240 = 6;
inline constexpr int32_t k352x288 = 7;
inline constexpr int32_t k640x480 = 8;
inline constexpr int32_t k704x480 = 9;
inline constexpr int32_t k704x576 = 10;  // the last preset
inline constexpr int32_t kFirstPreset = k160x120;
inline constexpr int32_t kLastPreset = k704x576;

}  // namespace trelvix::outputsize
