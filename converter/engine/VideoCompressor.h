#pragma once
// A sequential compressor over one installed video compressor: key-frame
// countdown, quality, frame-size target with slack, and the compressors'
// saved state. Every operation but construction and destruction holds the
// compressor's lock.
#include <cstdint>
#include <mutex>
#include <vector>

#include "converter/engine/IcmCalls.h"

namespace trelvix {

class VideoCompressor {
 public:
  explicit VideoCompressor(const IcmCalls& icm = IcmCalls{});
  ~VideoCompressor();
  VideoCompressor(const VideoCompressor&) = delete;
  VideoCompressor& operator=(const VideoCompressor&) = delete;

  // input: a BITMAPINFOHEADER followed by biClrUsed colour entries.
  bool Open(uint32_t handler, const vfw::BITMAPINFOHEADER* input);
  // With a buffer of at least the format's size: copies the output format,
  // returns true. Otherwise stores the size needed in size, returns false.
  bool GetFormat(void* buffer, int32_t& size) const;
  void SetParams(int32_t quality, int32_t dataRate, int32_t microsecondsPerFrame, int32_t keyFrameRate);
  bool Begin();
  // The compressed picture (valid until the next call) or false: no data.
  bool Compress(const void* picture, const uint8_t*& data, int32_t& size, bool& keyFrame);
  void End();

  // What SetParams settled on.
  int32_t Quality() const { return quality_; }
  int32_t BytesPerFrame() const { return bytesPerFrame_; }
  int32_t KeyFrameRate() const { return keyFrameRate_; }
  const std::vector<uint8_t>& State() const { return state_; }

 private:
  vfw::BITMAPINFOHEADER* InputFormat() { return reinterpret_cast<vfw::BITMAPINFOHEADER*>(input_.data()); }
  vfw::BITMAPINFOHEADER* OutputFormat() { return reinterpret_cast<vfw::BITMAPINFOHEADER*>(output_.data()); }
  uint32_t OutputCompression() const;
  uint32_t InfoHandler();
  void EndLocked();

  IcmCalls icm_;
  mutable std::mutex lock_;
  vfw::HIC handle_ = nullptr;
  uint32_t driverFlags_ = 0;
  // Format records as the compressor takes them: header plus trailing bytes
  // (heap storage, aligned for the header).
  std::vector<uint8_t> input_, output_;
  std::vector<uint8_t> outputBuffer_;
  std::vector<uint8_t> previousFrame_;
  std::vector<uint8_t> state_;
  int32_t keyFrameRate_ = 0;
  int32_t framesToNextKey_ = 0;
  int32_t quality_ = 0;
  int32_t bytesPerFrame_ = 0;
  int64_t slack_ = 0;  // 64 bits: a long recording far off target must not overflow it
  int32_t frameNumber_ = 0;
  bool begun_ = false;
};

}  // namespace trelvix
