#pragma once
// The test picture in the input layouts the compressors accept.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vfw/Vfw.h"

namespace vfwtest {

enum class Layout { I420, YV12, UYVY, RGB24, RGB32, RGB555, RGB565 };

std::string LayoutName(Layout layout);
vfw::BITMAPINFOHEADER InputHeader(Layout layout, int width, int height);
// Converts a planar 4:2:0 picture (no row padding) into the layout.
std::vector<uint8_t> ToLayout(Layout layout, const std::vector<uint8_t>& yuv, int width, int height);

}  // namespace vfwtest
