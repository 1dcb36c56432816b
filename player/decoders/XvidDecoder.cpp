#include "player/decoders/XvidDecoder.h"

#include <cstring>
#include <mutex>
#include <new>

#include <xvid.h>

namespace quorbel {
namespace {

// The Xvid interface generation the records below are filled for.
constexpr int kXvidApiVersion = XVID_MAKE_VERSION(1, 1, 2);
static_assert(XVID_VERSION_MAJOR(XVID_VERSION) == 1, "Xvid 1.x interface expected");

// Xvid reads up to two words past the end of the bitstream.
constexpr size_t kInputPadding = 64;
// A frame this short after a partial decode holds no further picture.
constexpr int kShortestRest = 16;
// Larger than any recorder picture; a damaged header cannot make us allocate
// more than 4 bytes x 4096 x 4096.
constexpr int kMaxSide = 4096;
// The buffer holds 4 bytes per pixel so that headers repeating the same size
// (or a smaller one) never reallocate.
constexpr size_t kBufferBytesPerPixel = 4;

void InitialiseXvidOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = kXvidApiVersion;
    init.cpu_flags = 0;  // the core detects the processor itself
    init.debug = XVID_DEBUG_ERROR;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
}

}  // namespace

XvidDecoder::~XvidDecoder() { CloseDecoder(); }

bool XvidDecoder::OpenDecoder(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
  CloseDecoder();
  InitialiseXvidOnce();
  xvid_dec_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = kXvidApiVersion;
  create.width = 0;  // taken from the stream
  create.height = 0;
  const int status = xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
  width_ = height_ = 0;
  outputSize_ = 0;
  if (status != 0 || !create.handle) return false;
  handle_ = create.handle;
  return true;
}

bool XvidDecoder::AdoptStreamSize(int width, int height) {
  width_ = height_ = 0;
  outputSize_ = 0;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  const size_t needed = size_t(width) * size_t(height) * kBufferBytesPerPixel;
  if (needed > outputCapacity_) {
    outputBuffer_.reset();
    outputCapacity_ = 0;
    outputBuffer_.reset(new (std::nothrow) uint8_t[needed]);
    if (!outputBuffer_) return false;
    outputCapacity_ = needed;
  }
  width_ = width;
  height_ = height;
  const int32_t luma = width * height;
  outputSize_ = luma + luma / 2;
  return true;
}

const uint8_t* XvidDecoder::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                        int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !frame || size <= 0) return nullptr;
  if (input_.size() < size_t(size) + kInputPadding) input_.resize(size_t(size) + kInputPadding);
  std::memcpy(input_.data(), frame, size_t(size));
  std::memset(input_.data() + size, 0, kInputPadding);

  uint8_t* p = input_.data();
  int n = size;
  do {
    // Until a stream header has given a size there is nowhere to put a
    // picture: Xvid is asked to decode without output.
    const bool canOutput = outputBuffer_ && width_ > 0;
    xvid_dec_frame_t decode;
    std::memset(&decode, 0, sizeof decode);
    decode.version = kXvidApiVersion;
    decode.general = 0;
    decode.bitstream = p;
    decode.length = n;
    decode.output.csp = canOutput ? XVID_CSP_I420 : XVID_CSP_NULL;
    decode.output.plane[0] = canOutput ? outputBuffer_.get() : nullptr;
    decode.output.stride[0] = canOutput ? width_ : 0;
    xvid_dec_stats_t stats;
    std::memset(&stats, 0, sizeof stats);
    stats.version = kXvidApiVersion;

    const int used = xvid_decore(handle_, XVID_DEC_DECODE, &decode, &stats);
    if (stats.type == XVID_TYPE_VOL) {
      if (!AdoptStreamSize(stats.data.vol.width, stats.data.vol.height)) return nullptr;
    } else if (stats.type > 0 && canOutput) {
      outSize = outputSize_;
      outWidth = width_;
      outHeight = height_;
      outLayout = kLayoutYUV420;
      return outputBuffer_.get();
    }
    // A call that consumes nothing would be repeated forever on the same bytes.
    if (used <= 0) break;
    const int step = used < n ? used : n;
    p += step;
    n -= step;
  } while (n > kShortestRest);
  return nullptr;
}

int32_t XvidDecoder::CloseDecoder() {
  if (!handle_) return -1;
  const int status = xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
  handle_ = nullptr;
  outputBuffer_.reset();
  outputCapacity_ = 0;
  width_ = height_ = 0;
  outputSize_ = 0;
  return status;
}

}  // namespace quorbel
