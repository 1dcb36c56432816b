#pragma once
// Real video for sample recordings: a moving test picture encoded on the spot
// with libavcodec. Keeps the source pictures so tests can compare decoded
// pictures with them by PSNR.
#include <cstdint>
#include <string>
#include <vector>

namespace samplegen {

enum class Codec { MPEG4, H264, H263, MSMPEG4V2, MJPEG, H265 };

// A planar 4:2:0 picture (Y, U, V), rows without padding; chroma planes of
// odd sizes round up to (w+1)/2 x (h+1)/2.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> yuv;
};

struct EncodedFrame {
  std::vector<uint8_t> data;
  bool key = false;
};

struct EncodeOptions {
  Codec codec = Codec::MPEG4;
  int width = 352;
  int height = 288;
  int frames = 25;
  int fps = 25;
  int gop = 12;             // key frame every gop frames
  int bFrames = 0;          // MPEG-4 and H.264: most B-frames in a row (frames then leave reordered)
  bool keepSources = true;  // fill EncodedVideo::sources
  bool upsideDown = false;  // encode each picture turned upside down (sources stay upright)
  int minSlices = 0;        // H.264: at least this many slices per picture
  // MJPEG only: 4:2:2 source and full-range (JPEG) samples.
  bool mjpeg422 = false;
  bool fullRange = false;
};

struct EncodedVideo {
  std::vector<EncodedFrame> frames;  // in decode order, one packet each
  std::vector<Picture> sources;      // the picture fed for each frame, in display order
  std::string error;                 // set when encoding failed
};

// The test picture of frame index n: gradients and a moving square.
Picture TestPicture(int width, int height, int n);

EncodedVideo EncodeVideo(const EncodeOptions& options);

// PSNR of the Y planes of two same-sized planar pictures; 99 when equal.
double PsnrY(const uint8_t* a, const uint8_t* b, int width, int height);

}  // namespace samplegen
