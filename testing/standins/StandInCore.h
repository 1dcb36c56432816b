#pragma once
// The shared core of the stand-in makers' decoder libraries (test support,
// never installed). Each stand-in is a thin table of the entries a maker's
// library exports; behind them this core decodes the frames with libavcodec,
// records every call it receives as one line of text, and takes the test's
// orders (fail the create call, fail decoding ...) through exported controls.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Copies the call lines recorded since the last take ("\n" after each) into
// buffer (at most capacity - 1 bytes and a terminating zero) and forgets
// them. Returns the full length.
int StandIn_TakeCallLog(char* buffer, int capacity);
// Sets a control (0 when never set); all controls go back to 0 with
// StandIn_ResetControls.
void StandIn_SetControl(const char* name, int value);
void StandIn_ResetControls();
}

namespace standin {

enum class Codec { MPEG4, H264 };

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Control(const char* name);
// "null" or "frame" (the pointer's value is not repeatable).
inline const char* PointerText(const void* p) { return p ? "ptr" : "null"; }

// One stream of decoded pictures, planar 4:2:0, rows without padding.
class PictureStream {
 public:
  explicit PictureStream(Codec codec);
  ~PictureStream();
  PictureStream(const PictureStream&) = delete;
  PictureStream& operator=(const PictureStream&) = delete;

  // Decodes one frame; true when a picture came out of it.
  bool Decode(const uint8_t* data, int size);
  bool HasPicture() const { return width_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int PictureSize() const { return width_ * height_ * 3 / 2; }
  // The last picture as it came from the codec: planes and row pitches.
  const uint8_t* Plane(int i) const;
  int Pitch(int i) const;
  // The last picture copied into out, planes Y, U, V (or Y, V, U).
  void CopyPlanar(uint8_t* out, bool vBeforeU) const;
  // The last picture as packed Y0 U Y1 V.
  void CopyPacked422(uint8_t* out) const;

 private:
  struct Codec_;
  Codec_* codec_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace standin
