// Test helper: the test picture in each input layout the compressors accept.
#include "tests/vfw/PictureFormats.h"

#include <algorithm>

namespace vfwtest {

using namespace vfw;

namespace {

// Gives the value for biBitCount. The 4:2:0 layouts average 12 bits per pixel: a 2x2 block holds 4
// Y bytes plus one U and one V byte, which is 6 bytes for 4 pixels.
int Bits(Layout l) {
  switch (l) {
    case Layout::I420:
    case Layout::YV12: return 12;
    case Layout::UYVY:
    case Layout::RGB555:
    case Layout::RGB565: return 16;
    case Layout::RGB24: return 24;
    case Layout::RGB32: return 32;
  }
  return 0;
}

// Rounds to the nearest value by adding 0.5 before truncating, and clamps to 0..255. For example,
// 254.7 gives 255 and -3 gives 0.
uint8_t Clip(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

std::string LayoutName(Layout l) {
  const char* names[] = {"I420", "YV12", "UYVY", "RGB24", "RGB32", "RGB555", "RGB565"};
  return names[int(l)];
}

// RGB rows are padded to a multiple of 4 bytes: width 10 in RGB24 gives (10*24+31)/32*4 = 32 bytes
// per row. Planar layouts use unpadded rows of width bytes and add half as much again for the
// chroma planes, so 16x16 I420 gives 384 bytes.
BITMAPINFOHEADER InputHeader(Layout l, int width, int height) {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(bi);
  bi.biWidth = width;
  bi.biHeight = height;
  bi.biPlanes = 1;
  bi.biBitCount = WORD(Bits(l));
  switch (l) {
    case Layout::I420: bi.biCompression = mmioFOURCC('I', '4', '2', '0'); break;
    case Layout::YV12: bi.biCompression = mmioFOURCC('Y', 'V', '1', '2'); break;
    case Layout::UYVY: bi.biCompression = mmioFOURCC('U', 'Y', 'V', 'Y'); break;
    case Layout::RGB565: bi.biCompression = BI_BITFIELDS; break;
    default: bi.biCompression = BI_RGB; break;
  }
  size_t row = l == Layout::I420 || l == Layout::YV12 ? size_t(width)
                                                      : ((size_t(width) * Bits(l) + 31) / 32) * 4;
  bi.biSizeImage = DWORD(l == Layout::I420 || l == Layout::YV12 ? row * height * 3 / 2 : row * height);
  return bi;
}

// Reads the Y plane followed by the quarter-size U and V planes. Chroma is indexed at (y/2, x/2),
// so one chroma sample serves each 2x2 pixel block.
std::vector<uint8_t> ToLayout(Layout l, const std::vector<uint8_t>& yuv, int width, int height) {
  size_t w = size_t(width), h = size_t(height);
  const uint8_t* Y = yuv.data();
  const uint8_t* U = Y + w * h;
  const uint8_t* V = U + (w / 2) * (h / 2);
  if (l == Layout::I420) return yuv;
  // YV12 is I420 with the two chroma planes swapped, so V is copied into the first chroma slot and
  // U into the second.
  if (l == Layout::YV12) {
    std::vector<uint8_t> out(yuv);
    std::copy(V, V + (w / 2) * (h / 2), out.begin() + long(w * h));
    std::copy(U, U + (w / 2) * (h / 2), out.begin() + long(w * h + (w / 2) * (h / 2)));
    return out;
  }
  // UYVY packs two pixels into four bytes, U Y0 V Y1, and both pixels share the chroma sample of
  // their 2x2 block. Its rows stay top-down, unlike the RGB layouts below.
  if (l == Layout::UYVY) {
    std::vector<uint8_t> out(w * h * 2);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; x += 2) {
        uint8_t* p = &out[y * w * 2 + x * 2];
        size_t c = (y / 2) * (w / 2) + x / 2;
        p[0] = U[c];
        p[1] = Y[y * w + x];
        p[2] = V[c];
        p[3] = Y[y * w + x + 1];
      }
    return out;
  }
  BITMAPINFOHEADER bi = InputHeader(l, width, height);
  // The row stride is taken from the padded image size, so it includes the 4-byte row padding.
  size_t row = bi.biSizeImage / h;
  std::vector<uint8_t> out(bi.biSizeImage);
  for (size_t y = 0; y < h; ++y) {
    uint8_t* line = &out[(h - 1 - y) * row];  // bottom-up
    for (size_t x = 0; x < w; ++x) {
      // Converts BT.601 limited-range YUV to RGB: luma is stretched from 16 upward and chroma is
      // centred on 128. For example, Y=16 with U=V=128 gives black, (0,0,0).
      double yy = 1.164 * (Y[y * w + x] - 16);
      double u = U[(y / 2) * (w / 2) + x / 2] - 128.0, v = V[(y / 2) * (w / 2) + x / 2] - 128.0;
      uint8_t r = Clip(yy + 1.596 * v), g = Clip(yy - 0.392 * u - 0.813 * v), b = Clip(yy + 2.017 * u);
      switch (l) {
        // DIB pixels are stored blue, green, red, and the fourth RGB32 byte stays 0.
        case Layout::RGB24: line[x * 3] = b, line[x * 3 + 1] = g, line[x * 3 + 2] = r; break;
        case Layout::RGB32: line[x * 4] = b, line[x * 4 + 1] = g, line[x * 4 + 2] = r, line[x * 4 + 3] = 0; break;
        case Layout::RGB555: {
          // Packs 5 bits each of red, green and blue and stores the result little-endian. The
          // RGB565 case keeps 6 bits of green instead.
          uint16_t p = uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          line[x * 2] = uint8_t(p), line[x * 2 + 1] = uint8_t(p >> 8);
          break;
        }
        case Layout::RGB565: {
          uint16_t p = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
          line[x * 2] = uint8_t(p), line[x * 2 + 1] = uint8_t(p >> 8);
          break;
        }
        default: break;
      }
    }
  }
  return out;
}

}  // namespace vfwtest
