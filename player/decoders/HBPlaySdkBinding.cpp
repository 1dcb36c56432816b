#include "player/decoders/HBPlaySdkBinding.h"

#include <cstring>

namespace quorbel {
namespace {

constexpr int32_t kDecodeFlags = 0x601;
// Used when the library states no capacity at the first frame.
constexpr int32_t kDefaultCapacity = 0x94800;
// A capacity beyond this is a library fault, not a picture.
constexpr int32_t kLargestCapacity = 64 << 20;
// Calls without data for pictures the library still holds, at most.
constexpr int kPendingCallsLimit = 64;

}  // namespace

HBPlaySdkBinding::HBPlaySdkBinding() {
  // "HB_PLAY_OpenStream" exists in every version of the library but is not used.
  openStreamEx_ = library_.Resolve<HbPlayOpenStreamEx>("HB_PLAY_OpenStreamEx");
  closeStream_ = library_.Resolve<HbPlayCloseStream>("HB_PLAY_CloseStream");
  decodeOneFrame_ = library_.Resolve<HbPlayDecodeOneFrame>("HB_PLAY_DecodeOneFrame");
}

HBPlaySdkBinding::~HBPlaySdkBinding() { CloseDecoder(); }

bool HBPlaySdkBinding::OpenDecoder(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
  if (handle_) CloseDecoder();
  if (!openStreamEx_ || !closeStream_ || !decodeOneFrame_) return false;
  uint8_t header[64] = {};
  std::memcpy(header, "HBGKBMWH", 8);
  header[8] = 3;
  MakerHandle handle = openStreamEx_(header, sizeof header, 0);
  if (handle == nullptr || handle == reinterpret_cast<MakerHandle>(intptr_t(-1))) return false;
  handle_ = handle;
  return true;
}

const uint8_t* HBPlaySdkBinding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize,
                                             int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !decodeOneFrame_) return nullptr;
  HbFrameRecord record{};
  int32_t pending = 0;
  if (output_.empty()) {
    // The library states the buffer it needs when asked without one.
    decodeOneFrame_(handle_, frame, size, kDecodeFlags, &record, &pending);
    decodeOneFrame_(handle_, frame, size, kDecodeFlags, &record, &pending);
    const int32_t capacity = record.capacity > 0 ? record.capacity : kDefaultCapacity;
    if (capacity > kLargestCapacity) return nullptr;
    output_.assign(size_t(capacity), 0);
  }
  const int32_t capacity = int32_t(output_.size());
  record.capacity = capacity;
  record.buffer = output_.data();
  pending = 0;
  int32_t result = decodeOneFrame_(handle_, frame, size, kDecodeFlags, &record, &pending);
  for (int calls = 0; pending > 0 && calls < kPendingCallsLimit; ++calls)
    result = decodeOneFrame_(handle_, nullptr, 0, kDecodeFlags, &record, &pending);
  if (result == 0) return nullptr;
  // A picture the buffer cannot hold was not written whole.
  if (record.width <= 0 || record.height <= 0 || int64_t(record.width) * record.height * 3 / 2 > capacity)
    return nullptr;
  outWidth = record.width;
  outHeight = record.height;
  outSize = capacity;
  outLayout = kLayoutYUV420;
  return output_.data();
}

int32_t HBPlaySdkBinding::CloseDecoder() {
  if (handle_) closeStream_(handle_);
  handle_ = nullptr;
  output_ = {};
  return 0;
}

}  // namespace quorbel
