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
// Undecoded bytes kept between calls (packed B-frames) stay below this.
constexpr size_t kMaxWaiting = 8u << 20;
// Decode's type for a stream header announcing a size we refuse.
constexpr int kRefusedSize = -100;
constexpr int kIntraVop = 0;
constexpr int kBidirectionalVop = 2;

// Coding type (0 intra, 1 predicted, 2 bidirectional, 3 sprite) of the first
// picture header in the bytes, or -1 when there is none.
int FirstVopType(const uint8_t* p, size_t n) {
  for (size_t i = 0; i + 4 < n; ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB6) return p[i + 4] >> 6;
  return -1;
}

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
  waiting_ = 0;
  holdsReference_ = discontinuity_ = false;
  referencesSinceRestart_ = 2;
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
  outputSize_ = width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
  return true;
}

const uint8_t* XvidDecoder::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                        int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !frame || size <= 0) return nullptr;
  // Bytes left over from packed frames never pile up past a bound.
  if (waiting_ + size_t(size) > kMaxWaiting) waiting_ = 0;
  if (input_.size() < waiting_ + size_t(size) + kInputPadding) input_.resize(waiting_ + size_t(size) + kInputPadding);
  std::memcpy(input_.data() + waiting_, frame, size_t(size));
  waiting_ += size_t(size);
  std::memset(input_.data() + waiting_, 0, kInputPadding);
  return DecodeWaiting(outSize, outWidth, outHeight, outLayout);
}

const uint8_t* XvidDecoder::DecodeWaiting(int32_t& outSize, int32_t& outWidth, int32_t& outHeight,
                                          int32_t& outLayout) {
  size_t offset = 0;
  int n = int(waiting_);
  const uint8_t* picture = nullptr;
  do {
    int type = XVID_TYPE_NOTHING;
    const bool sized = width_ > 0;  // a picture could come out of this call
    const int used = Decode(input_.data() + offset, n, type);
    if (type == kRefusedSize) {
      waiting_ = 0;
      return nullptr;
    }
    const int vopType = used > 0 ? FirstVopType(input_.data() + offset, size_t(used)) : -1;
    if (vopType >= 0 && vopType != kBidirectionalVop && referencesSinceRestart_ < 2) ++referencesSinceRestart_;
    if (type == XVID_TYPE_BVOP) holdsReference_ = true;
    // After a seek, B-frames stored behind the key frame refer to a picture
    // before it that was never decoded: they are not shown.
    if (type > 0 && !(type == XVID_TYPE_BVOP && referencesSinceRestart_ < 2)) {
      picture = FinishPicture(outSize, outWidth, outHeight, outLayout);
    } else if (type <= 0 && sized && vopType == kIntraVop) {
      // An intra picture that did not come out: the stream reorders.
      holdsReference_ = true;
    }
    // A call that consumes nothing would be repeated forever on the same bytes.
    if (used <= 0) {
      n = 0;
      break;
    }
    const int step = used < n ? used : n;
    offset += size_t(step);
    n -= step;
  } while (!picture && n > kShortestRest);

  // What follows the picture (the B-frame of a packed pair) is decoded next time.
  if (picture && n > kShortestRest) {
    std::memmove(input_.data(), input_.data() + offset, size_t(n) + kInputPadding);
    waiting_ = size_t(n);
  } else {
    waiting_ = 0;
  }
  return picture;
}

int XvidDecoder::Decode(const uint8_t* bitstream, int length, int& type) {
  // Until a stream header has given a size there is nowhere to put a
  // picture: Xvid is asked to decode without output.
  const bool canOutput = outputBuffer_ && width_ > 0;
  xvid_dec_frame_t decode;
  std::memset(&decode, 0, sizeof decode);
  decode.version = kXvidApiVersion;
  decode.general = discontinuity_ ? XVID_DISCONTINUITY : 0;
  discontinuity_ = false;
  decode.bitstream = const_cast<uint8_t*>(bitstream);
  decode.length = length;
  if (canOutput) {
    // Planes as the picture is delivered: chroma of odd sizes rounds up.
    const int chromaWidth = (width_ + 1) / 2;
    uint8_t* y = outputBuffer_.get();
    uint8_t* u = y + size_t(width_) * size_t(height_);
    decode.output.csp = XVID_CSP_PLANAR;
    decode.output.plane[0] = y;
    decode.output.plane[1] = u;
    decode.output.plane[2] = u + size_t(chromaWidth) * size_t((height_ + 1) / 2);
    decode.output.stride[0] = width_;
    decode.output.stride[1] = chromaWidth;
    decode.output.stride[2] = chromaWidth;
  } else {
    decode.output.csp = XVID_CSP_NULL;
  }
  xvid_dec_stats_t stats;
  std::memset(&stats, 0, sizeof stats);
  stats.version = kXvidApiVersion;

  const int used = xvid_decore(handle_, XVID_DEC_DECODE, &decode, &stats);
  type = stats.type;
  if (type == XVID_TYPE_VOL && !AdoptStreamSize(stats.data.vol.width, stats.data.vol.height)) type = kRefusedSize;
  if (type > 0 && !canOutput) type = XVID_TYPE_NOTHING;
  return used;
}

const uint8_t* XvidDecoder::FinishPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight,
                                          int32_t& outLayout) {
  // Xvid writes (w/2) x (h/2) chroma samples; for an odd size the last
  // column and row repeat their neighbours (mid-grey when there is none).
  const size_t chromaWidth = size_t(width_ + 1) / 2, chromaHeight = size_t(height_ + 1) / 2;
  const size_t written = size_t(width_) / 2, writtenRows = size_t(height_) / 2;
  uint8_t* u = outputBuffer_.get() + size_t(width_) * size_t(height_);
  for (uint8_t* plane : {u, u + chromaWidth * chromaHeight}) {
    if (written < chromaWidth)
      for (size_t r = 0; r < writtenRows; ++r) {
        uint8_t* row = plane + r * chromaWidth;
        row[written] = written > 0 ? row[written - 1] : 128;
      }
    if (writtenRows < chromaHeight) {
      uint8_t* last = plane + writtenRows * chromaWidth;
      if (writtenRows > 0)
        std::memcpy(last, last - chromaWidth, chromaWidth);
      else
        std::memset(last, 128, chromaWidth);
    }
  }
  outSize = outputSize_;
  outWidth = width_;
  outHeight = height_;
  outLayout = kLayoutYUV420;
  return outputBuffer_.get();
}

const uint8_t* XvidDecoder::DrainPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight,
                                         int32_t& outLayout) {
  if (!handle_) return nullptr;
  if (waiting_ > size_t(kShortestRest))
    if (const uint8_t* picture = DecodeWaiting(outSize, outWidth, outHeight, outLayout)) return picture;
  waiting_ = 0;
  // A negative length hands out the reference picture Xvid still holds;
  // afterwards it waits for an intra picture.
  int type = XVID_TYPE_NOTHING;
  Decode(nullptr, -1, type);
  return type > 0 ? FinishPicture(outSize, outWidth, outHeight, outLayout) : nullptr;
}

void XvidDecoder::Flush() {
  waiting_ = 0;
  discontinuity_ = true;
  referencesSinceRestart_ = 0;
}

int32_t XvidDecoder::CloseDecoder() {
  if (!handle_) return -1;
  const int status = xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
  handle_ = nullptr;
  outputBuffer_.reset();
  outputCapacity_ = 0;
  width_ = height_ = 0;
  outputSize_ = 0;
  waiting_ = 0;
  return status;
}

}  // namespace quorbel
