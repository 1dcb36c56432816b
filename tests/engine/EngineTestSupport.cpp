// Support for the engine tests: bitmap headers, pictures in every layout, a window that records messages.
#include "tests/engine/EngineTestSupport.h"

#include <algorithm>

#include "converter/engine/PictureFormat.h"
#include "platform/ByteOrder.h"

namespace enginetest {
namespace {

// Rounds to the nearest value and clamps to a byte. For example 254.7 becomes 255.2 and then 255,
// 100.4 becomes 100.9 and then 100, and -3 becomes -2.5 and then 0.
uint8_t Clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

// biSizeImage is w x h x 3 / 2, the 12 bits a pixel of 4:2:0. For 176 x 144 that gives 38016
// bytes.
vfw::BITMAPINFOHEADER I420Header(int w, int h) {
  vfw::BITMAPINFOHEADER in{};
  in.biSize = 40;
  in.biWidth = w;
  in.biHeight = h;
  in.biPlanes = 1;
  in.biBitCount = 12;
  in.biCompression = bytes::FourCC("I420");
  in.biSizeImage = uint32_t(w * h * 3 / 2);
  return in;
}

// Every layout is built from the planar picture: Y first, U after w x h bytes, and V after a
// further cw x ch bytes. A type with no case here gives an empty buffer.
std::vector<uint8_t> PictureAs(const samplegen::Picture& picture, int32_t frameType) {
  using namespace trelvix::frametypes;
  const int w = picture.width, h = picture.height;
  const uint8_t* Y = picture.yuv.data();
  const uint8_t* U = Y + size_t(w) * h;
  // Chroma planes of odd sizes round up.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint8_t* V = U + size_t(cw) * ch;
  auto y = [&](int x, int r) { return Y[size_t(r) * w + x]; };
  // One chroma sample serves each 2 x 2 block, so pixel (x, r) reads chroma (x / 2, r / 2). cw is
  // the row length of both chroma planes.
  auto u = [&](int x, int r) { return U[size_t(r / 2) * cw + x / 2]; };
  auto v = [&](int x, int r) { return V[size_t(r / 2) * cw + x / 2]; };
  std::vector<uint8_t> out;
  switch (frameType) {
    case kPlanarI420:
    case kPlanarI420b:
      return picture.yuv;
    case kPlanarYV12:
      // YV12 is Y, then V, then U, with the two chroma planes swapped.
      out.assign(Y, U);
      out.insert(out.end(), V, V + size_t(cw) * ch);
      out.insert(out.end(), U, U + size_t(cw) * ch);
      return out;
    case kPackedUYVY:
    case kPackedYUYV:
      // Rows of 2 x w bytes: an odd last pixel keeps its U and has no V.
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; x += 2) {
          // The bytes of a pixel pair go in UYVY order: U, Y0, V, Y1. Y1 is 0 when the pair has no
          // second pixel.
          const uint8_t quad[4] = {u(x, r), y(x, r), v(x, r), x + 1 < w ? y(x + 1, r) : uint8_t(0)};
          const size_t bytes = x + 1 < w ? 4 : 2;
          if (frameType == kPackedUYVY) {
            out.insert(out.end(), quad, quad + bytes);
          } else {
            // YUYV order Y0 U Y1 V comes from swapping each byte pair of UYVY. An odd last pixel
            // then gives Y and U.
            const uint8_t swapped[4] = {quad[1], quad[0], quad[3], quad[2]};
            out.insert(out.end(), swapped, swapped + bytes);
          }
        }
      return out;
    default:
      break;
  }
  // RGB pictures: BT.601 studio range, bottom row first as Windows bitmaps
  // with a positive height are stored.
  for (int r = h - 1; r >= 0; --r)
    for (int x = 0; x < w; ++x) {
      // c scales luma from 16..235 to 0..255. For example Y = 235 with U = V = 128 gives c =
      // 254.9, and R = G = B = 255; Y = 16 gives black.
      const double c = 1.164 * (y(x, r) - 16), d = u(x, r) - 128.0, e = v(x, r) - 128.0;
      const uint8_t R = Clamp(c + 1.596 * e), G = Clamp(c - 0.392 * d - 0.813 * e), B = Clamp(c + 2.017 * d);
      switch (frameType) {
        case kRgb32:
        case kRgb32b:
          // Each 32-bit pixel is B, G, R and a zero byte.
          out.insert(out.end(), {B, G, R, 0});
          break;
        case kRgb24:
          out.insert(out.end(), {B, G, R});
          break;
        case kRgb16Masks: {  // 5-6-5
          // For white, 31 << 11 | 63 << 5 | 31 gives 0xFFFF. The low byte is stored first.
          const uint16_t p = uint16_t(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
          out.insert(out.end(), {uint8_t(p), uint8_t(p >> 8)});
          break;
        }
        case kRgb16: {  // 5-5-5
          const uint16_t p = uint16_t(((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3));
          out.insert(out.end(), {uint8_t(p), uint8_t(p >> 8)});
          break;
        }
        default:
          return {};
      }
    }
  return out;
}

// The sink stores every posted or sent message under its lock. Send answers 0 and RemoveQueued
// removes nothing.
class RecordingWindow::Sink : public platform::MessageSink {
 public:
  void Post(const platform::Message& message) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(message);
  }
  void RemoveQueued(uint32_t) override {}
  intptr_t Send(const platform::Message& message) override {
    Post(message);
    return 0;
  }
  mutable std::mutex lock;
  std::vector<platform::Message> messages;
};

// The sink is shared with the window registry through shared_ptr. The destructor unregisters the
// handle registered here.
RecordingWindow::RecordingWindow() : sink_(std::make_shared<Sink>()) { handle_ = platform::RegisterWindow(sink_); }

RecordingWindow::~RecordingWindow() { platform::UnregisterWindow(handle_); }

// Returns a copy taken under the sink's lock, so the caller reads it while posts may go on.
std::vector<platform::Message> RecordingWindow::Messages() const {
  std::lock_guard<std::mutex> guard(sink_->lock);
  return sink_->messages;
}

}  // namespace enginetest
