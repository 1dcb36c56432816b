/*
 * Drives one video compressor through IcmCalls in the order Open, SetParams, Begin, Compress for
 * each picture, then End. Open keeps the input and output format records, an output buffer, a
 * previous-frame buffer when temporal compression needs one, and the handler's state bytes.
 * SetParams settles quality, the per-frame size target and the key-frame rate, and may rewrite
 * that state. Compress forces key frames by countdown and steers the size target by the
 * accumulated slack.
 */
#include "converter/engine/VideoCompressor.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace trelvix {
namespace {

using namespace vfw;

constexpr uint32_t kHuffYuv = bytes::FourCC("HFYU");
// Colour tables beyond 256 entries belong to no picture format we take.
constexpr uint32_t kMaxColours = 256;
// The state words adjusted by SetParams lie within the first 104 bytes.
constexpr size_t kAdjustedStateBytes = 104;

bool IsOneOf(uint32_t code, std::initializer_list<const char*> fourCCs) {
  for (const char* s : fourCCs)
    if (code == mmioFOURCC(s[0], s[1], s[2], s[3])) return true;
  return false;
}

// a * b / c rounded to nearest, as the Windows helper does.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  // Half of c is added away from zero before the truncating division: MulDiv(7, 1, 2) = 8 / 2 = 4
  // and MulDiv(-7, 1, 2) = -8 / 2 = -4. A zero divisor yields -1.
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * b;
  const int64_t half = (c > 0) == (product >= 0) ? c / 2 : -(c / 2);
  return int32_t((product + half) / c);
}

// Only the four listed qualities have their own values; every other value, zero included, maps to
// 6000.
int32_t MapMotionJpegQuality(int32_t quality) {
  switch (quality) {
    case 5000: return 3000;
    case 6000: return 5000;
    case 8000: return 7000;
    case 9000: return 8000;
    default: return 6000;
  }
}

double StateRateFactor(int32_t quality) {
  switch (quality) {
    case 5000: return 2048;
    case 6000: return 3300;
    case 8000: return 5000;
    case 9000: return 5600;
    default: return 4096;
  }
}

}  // namespace

VideoCompressor::VideoCompressor(const IcmCalls& icm) : icm_(icm) {}

VideoCompressor::~VideoCompressor() {
  End();
  if (handle_ != nullptr) icm_.close(handle_);
}

uint32_t VideoCompressor::OutputCompression() const {
  return output_.size() >= sizeof(BITMAPINFOHEADER)
             ? reinterpret_cast<const BITMAPINFOHEADER*>(output_.data())->biCompression
             : 0;
}

uint32_t VideoCompressor::InfoHandler() {
  ICINFO info{};
  info.dwSize = sizeof(info);
  icm_.getInfo(handle_, &info, sizeof(info));
  return info.fccHandler;
}

bool VideoCompressor::Open(uint32_t handler, const BITMAPINFOHEADER* input) {
  // Open works once per object. A failure after icm_.open leaves handle_ set, so the destructor
  // closes it.
  if (handle_ != nullptr || input == nullptr || input->biSize < sizeof(BITMAPINFOHEADER) ||
      input->biSize > AVIFILE_MAX_FORMAT_SIZE || input->biClrUsed > kMaxColours)
    return false;
  handle_ = icm_.open(ICTYPE_VIDEO, handler, ICMODE_COMPRESS);
  if (handle_ == nullptr) return false;

  const auto* inputBytes = reinterpret_cast<const uint8_t*>(input);
  input_.assign(inputBytes, inputBytes + input->biSize + 4 * input->biClrUsed);

  // The first request, without an output record, returns the format's size; the second fills a
  // zeroed record of that size.
  const LRESULT formatSize = icm_.sendMessage(handle_, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(InputFormat()), 0);
  if (formatSize < LRESULT(sizeof(BITMAPINFOHEADER)) || formatSize > AVIFILE_MAX_FORMAT_SIZE) return false;
  output_.assign(size_t(formatSize), 0);
  if (icm_.sendMessage(handle_, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(InputFormat()), DWORD_PTR(OutputFormat())) !=
      ICERR_OK)
    return false;

  ICINFO info{};
  info.dwSize = sizeof(info);
  icm_.getInfo(handle_, &info, sizeof(info));
  driverFlags_ = info.dwFlags;
  // Only a temporal compressor lacking fast temporal compression gets a previous-frame buffer, as
  // large as the input image.
  if ((driverFlags_ & VIDCF_TEMPORAL) && !(driverFlags_ & VIDCF_FASTTEMPORALC))
    previousFrame_.assign(InputFormat()->biSizeImage, 0);

  LRESULT maxSize =
      icm_.sendMessage(handle_, ICM_COMPRESS_GET_SIZE, DWORD_PTR(InputFormat()), DWORD_PTR(OutputFormat()));
  // For HuffYUV the buffer holds at least 43 bits per pixel for compressed input and 51 for
  // uncompressed input: 640 x 480 gives 1651200 or 1958400 bytes.
  if (info.fccHandler == kHuffYuv) {
    const int64_t pixels = int64_t(InputFormat()->biWidth) * InputFormat()->biHeight;
    maxSize = std::max<LRESULT>(maxSize, LRESULT(pixels * (InputFormat()->biCompression != 0 ? 43 : 51) / 8));
  }
  if (maxSize <= 0) return false;
  outputBuffer_.assign(size_t(maxSize), 0);

  // A state size of zero or less keeps state_ empty, and every later state step is skipped.
  const LRESULT stateSize = icm_.sendMessage(handle_, ICM_GETSTATE, 0, 0);
  if (stateSize > 0) {
    state_.assign(size_t(stateSize), 0);
    icm_.sendMessage(handle_, ICM_GETSTATE, DWORD_PTR(state_.data()), DWORD_PTR(state_.size()));
    if (IsOneOf(OutputCompression(), {"MP42", "MP43", "MPG4"}))
      icm_.sendMessage(handle_, ICM_SETSTATE, DWORD_PTR(state_.data()), DWORD_PTR(state_.size()));
  }
  frameNumber_ = 0;
  slack_ = 0;
  return true;
}

bool VideoCompressor::GetFormat(void* buffer, int32_t& size) const {
  if (buffer != nullptr && size >= int32_t(output_.size())) {
    std::memcpy(buffer, output_.data(), output_.size());
    return true;
  }
  size = int32_t(output_.size());
  return false;
}

void VideoCompressor::SetParams(int32_t quality, int32_t dataRate, int32_t microsecondsPerFrame,
                                int32_t keyFrameRate) {
  std::lock_guard<std::mutex> guard(lock_);
  if (handle_ == nullptr) return;
  // Example: 150000 bytes per second at 40000 microseconds per frame gives 6000 bytes per frame.
  // Without the crunch flag or a data rate there is no target.
  bytesPerFrame_ =
      (dataRate != 0 && (driverFlags_ & VIDCF_CRUNCH)) ? MulDiv(dataRate, microsecondsPerFrame, 1000000) : 0;
  keyFrameRate_ = keyFrameRate;

  ICINFO info{};
  info.dwSize = sizeof(info);
  icm_.getInfo(handle_, &info, sizeof(info));
  quality_ = (info.dwFlags & VIDCF_QUALITY) ? quality : 0;
  // Any Motion-JPEG handler: its own quality scale, no size target, every
  // frame a key frame anyway.
  if ((info.fccHandler & 0xFFFFFF) == (bytes::FourCC("MJPx") & 0xFFFFFF)) {
    quality_ = MapMotionJpegQuality(quality_);
    bytesPerFrame_ = 0;
    keyFrameRate_ = 0;
  }

  ICCOMPRESSFRAMES frames{};
  frames.lpbiOutput = OutputFormat();
  frames.lpbiInput = InputFormat();
  frames.lStartFrame = 0;
  frames.lFrameCount = 0x0FFFFFFF;
  frames.lQuality = quality_;
  frames.lDataRate = dataRate;
  frames.lKeyRate = keyFrameRate_;
  frames.dwRate = 1000000;
  frames.dwScale = DWORD(microsecondsPerFrame);
  // The value the compressors have always been given here (the low half of
  // the lKeyRate field's address); they do not interpret it.
  frames.dwFlags = DWORD(reinterpret_cast<uintptr_t>(&frames.lKeyRate));
  icm_.sendMessage(handle_, ICM_COMPRESS_FRAMES_INFO, DWORD_PTR(&frames), sizeof(frames));

  if (state_.empty()) return;
  if (state_.size() >= kAdjustedStateBytes && IsOneOf(info.fccHandler, {"MPG4", "MP42", "MP43", "DIV3", "DIV4"})) {
    // Example: 320 x 240 gives 0.64; 176 x 144 gives 0.2112, raised to 0.4112. This is scaled by
    // the factor for quality_ and written at offset 8, or 12000 is written when there is no
    // key-frame rate.
    double rate = double(InputFormat()->biWidth) * double(InputFormat()->biHeight) * 8.333333333333334e-6;
    if (rate < 0.3) rate += 0.2;
    rate *= StateRateFactor(quality_);
    uint8_t* state = state_.data();
    bytes::PutF64LE(state + 8, keyFrameRate_ == 0 ? 12000.0 : rate);
    bytes::PutU32LE(state + 20, uint32_t(keyFrameRate_));
    bytes::PutU32LE(state + 28, 20480);
    bytes::PutU32LE(state + 100, 600);
  }
  icm_.sendMessage(handle_, ICM_SETSTATE, DWORD_PTR(state_.data()), DWORD_PTR(state_.size()));
}

bool VideoCompressor::Begin() {
  std::lock_guard<std::mutex> guard(lock_);
  if (handle_ == nullptr) return false;
  if (icm_.sendMessage(handle_, ICM_COMPRESS_BEGIN, DWORD_PTR(InputFormat()), DWORD_PTR(OutputFormat())) != ICERR_OK)
    return false;
  if (!previousFrame_.empty() &&
      icm_.sendMessage(handle_, ICM_DECOMPRESS_BEGIN, DWORD_PTR(OutputFormat()), DWORD_PTR(InputFormat())) !=
          ICERR_OK) {
    // Without the reconstruction of each frame the temporal compressor
    // cannot go on.
    icm_.sendMessage(handle_, ICM_COMPRESS_END, 0, 0);
    return false;
  }
  // A countdown of 1 makes the first frame a key frame when a key-frame rate is set.
  framesToNextKey_ = 1;
  begun_ = true;
  return true;
}

bool VideoCompressor::Compress(const void* picture, const uint8_t*& data, int32_t& size, bool& keyFrame) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!begun_ || picture == nullptr) return false;

  const int32_t countdownBefore = framesToNextKey_;
  bool forceKey;
  // With keyFrameRate_ 25, frame 1 meets the countdown at 1 and resets it to 25, and frames 2 to
  // 25 count it down, so frame 26 is the next forced key. Without a rate, only frame 0 is forced.
  if (keyFrameRate_ != 0) {
    forceKey = framesToNextKey_-- == 1;
    if (forceKey) framesToNextKey_ = keyFrameRate_;
  } else {
    forceKey = frameNumber_ == 0;
  }

  DWORD target = 0;
  // The target moves by a quarter of the slack but stays at least half the per-frame bytes: with
  // 6000, slack -8000 gives 4000 and slack -40000 gives 3000.
  if (bytesPerFrame_ != 0) target = DWORD(std::max<int64_t>(bytesPerFrame_ + slack_ / 4, bytesPerFrame_ / 2));

  BITMAPINFOHEADER* output = OutputFormat();
  BITMAPINFOHEADER* input = InputFormat();
  const DWORD savedSizeImage = output->biSizeImage;
  // The compressor reports its output size in biSizeImage; it is zeroed before the call and
  // restored on both return paths.
  output->biSizeImage = 0;
  DWORD chunkId = 0;
  DWORD flags = 0;
  void* previous = previousFrame_.empty() ? nullptr : previousFrame_.data();
  const DWORD result = icm_.compress(handle_, forceKey ? ICCOMPRESS_KEYFRAME : 0, output, outputBuffer_.data(), input,
                                     const_cast<void*>(picture), &chunkId, &flags, frameNumber_,
                                     frameNumber_ == 0 ? 0xFFFFFF : target, DWORD(quality_),
                                     forceKey ? nullptr : input, forceKey ? nullptr : previous);

  // An empty frame of the DivX 5 compressor stands for no picture: undo the
  // key decision so the next picture gets it.
  if (IsOneOf(output->biCompression, {"dx50", "DX50"}) && output->biSizeImage == 1 && outputBuffer_[0] == 127) {
    output->biSizeImage = savedSizeImage;
    framesToNextKey_ = countdownBefore;
    return false;
  }
  ++frameNumber_;
  const DWORD compressedSize = output->biSizeImage;
  bool ok = result == DWORD(ICERR_OK) && compressedSize <= outputBuffer_.size();
  // The new frame is decompressed into the previous-frame buffer unless the next frame is a forced
  // key frame.
  if (ok && previous != nullptr && (keyFrameRate_ == 0 || framesToNextKey_ > 1)) {
    ok = icm_.decompress(handle_, (flags & AVIIF_KEYFRAME) ? 0 : ICDECOMPRESS_NOTKEYFRAME, output,
                         outputBuffer_.data(), input, previous) == DWORD(ICERR_OK);
  }
  output->biSizeImage = savedSizeImage;
  if (!ok) return false;

  // Slack adds up the bytes saved against the target (negative when frames run over) and changes
  // only while a target is in use.
  if (target != 0) slack_ += int64_t(bytesPerFrame_) - int64_t(compressedSize);
  keyFrame = (flags & AVIIF_KEYFRAME) != 0;
  if (keyFrame) framesToNextKey_ = keyFrameRate_;
  data = outputBuffer_.data();
  size = int32_t(compressedSize);
  return true;
}

void VideoCompressor::End() {
  std::lock_guard<std::mutex> guard(lock_);
  EndLocked();
}

void VideoCompressor::EndLocked() {
  if (!begun_) return;
  // Ends in the reverse order of Begin, then hands the kept state back for these formats.
  if (!previousFrame_.empty()) icm_.sendMessage(handle_, ICM_DECOMPRESS_END, 0, 0);
  icm_.sendMessage(handle_, ICM_COMPRESS_END, 0, 0);
  if (!state_.empty() && IsOneOf(OutputCompression(), {"MP42", "MP43", "DIV3", "MPG4", "DIV4"}))
    icm_.sendMessage(handle_, ICM_SETSTATE, DWORD_PTR(state_.data()), DWORD_PTR(state_.size()));
  begun_ = false;
}

}  // namespace trelvix
