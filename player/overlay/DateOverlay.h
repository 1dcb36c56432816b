#pragma once
// The recording date and time burnt into the bottom-left corner of a decoded
// picture, in one of two bitmap fonts chosen by the picture width.
#include <cstdint>

namespace quorbel::overlay {

struct DateTime {
  uint32_t year = 0;
  uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Draws "YYYY-MM-DD hh:mm:ss" into the luma samples of picture (layout: the
// picture's PictureLayout; packed Y0 U Y1 V pictures get every other byte),
// clipped to width x height.
void DrawDateTime(uint8_t* picture, int32_t width, int32_t height, int32_t layout, const DateTime& when);

}  // namespace quorbel::overlay
