#pragma once
// Drives a compressor the way the converter does (format, info, size, state,
// frame info, begin, one ICCompress per picture) and writes the frames into
// an AVI file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vfw/Vfw.h"
#include "tests/vfw/PictureFormats.h"
#include "tools/samplegen/VideoEncoder.h"

namespace vfwtest {

struct RunOptions {
  vfw::FOURCC handler = 0;
  Layout layout = Layout::I420;
  int width = 352;
  int height = 288;
  int frames = 25;
  int fps = 25;
  vfw::DWORD quality = 9000;
  vfw::LONG dataRate = 64000;  // bytes per second, 0: none
  vfw::LONG keyRate = 100;
  bool adjustState = true;  // write rate target and key rate into the state record
  double rateTargetKbps = -1;  // replaces the computed rate target when >= 0
  std::vector<int> forcedKeys;  // frames passed with ICCOMPRESS_KEYFRAME besides the key rate's
  // Called after each picture was written (frame index), e.g. to add sound.
  std::function<void(vfw::PAVIFILE, int)> afterFrame;
};

struct RunResult {
  std::string error;  // empty on success
  std::vector<bool> keys;
  std::vector<size_t> sizes;
  std::vector<samplegen::Picture> sources;
  vfw::BITMAPINFOHEADER output{};
};

RunResult CompressToAvi(const std::string& path, const RunOptions& options);

// Y-plane PSNR of every decoded picture against the sources; the lowest.
double LowestPsnr(const std::vector<uint8_t>& decoded, const std::vector<samplegen::Picture>& sources);

}  // namespace vfwtest
