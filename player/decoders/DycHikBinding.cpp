/*
 * Drives the HK_STD entries of the DycHik library. OpenDecoder creates a handle from a fixed
 * stream header and buffer size, DecodeFrame feeds one frame and then fetches at most one picture,
 * and CloseDecoder destroys the handle. Pictures are returned as pointers into the library's own
 * memory rather than copied into the binding.
 */
#include "player/decoders/DycHikBinding.h"

namespace quorbel {
namespace {

// The stream header the library is created with: "4HKH" and the stream's
// fixed parameters.
constexpr uint8_t kStreamHeader[40] = {0x34, 0x48, 0x4B, 0x48, 0xFE, 0xB3, 0xD0, 0xD6, 0x08, 0x03,
                                       0x04, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03, 0x10, 0x01, 0x10,
                                       0x01, 0x10, 0x10, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xC0, 0x02,
                                       0x40, 0x02, 0x11, 0x10, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
// Passed to the create call as its buffer size argument.
constexpr int32_t kStreamBufferSize = 0x195000;

}  // namespace

DycHikBinding::DycHikBinding() {
  createHandle_ = library_.Resolve<HkStdCreateHandle>("HK_STD_CreateHandle");
  inputData_ = library_.Resolve<HkStdInputData>("HK_STD_InputData");
  getOneFrame_ = library_.Resolve<HkStdGetOneFrame>("HK_STD_GetOneFrame");
  destroyHandle_ = library_.Resolve<HkStdDestroyHandle>("HK_STD_DestroyHandle");
}

DycHikBinding::~DycHikBinding() { CloseDecoder(); }

bool DycHikBinding::OpenDecoder(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
  if (handle_) CloseDecoder();
  if (!createHandle_ || !destroyHandle_) return false;
  MakerHandle handle = nullptr;
  // The create call's return value is ignored; success is judged only by the handle it writes.
  createHandle_(kStreamHeader, sizeof kStreamHeader, kStreamBufferSize, &handle);
  // Both null and the all-bits-set value count as no handle.
  if (handle == nullptr || handle == reinterpret_cast<MakerHandle>(intptr_t(-1))) return false;
  handle_ = handle;
  return true;
}

const uint8_t* DycHikBinding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                          int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !inputData_ || !getOneFrame_) return nullptr;
  HikFrameRecord record{};
  if (size >= 1) {
    // The record from this fetch is cleared below, so a leftover picture is dropped rather than
    // returned for the new frame.
    getOneFrame_(handle_, &record);  // takes whatever the library still held
    inputData_(handle_, frame, size);
  } else {
    inputData_(handle_, nullptr, 0);  // the empty filler frames of the layouts
  }
  record = {};
  // A picture counts only if the fetch succeeds, the library flags one, and it gives an address.
  if (getOneFrame_(handle_, &record) == 0 || record.hasPicture != 1 || !record.picture) return nullptr;
  // The reported size must cover a whole 4:2:0 picture; for example, 640 x 480 needs at least
  // 460800 bytes.
  if (record.width <= 0 || record.height <= 0 || int64_t(record.size) < int64_t(record.width) * record.height * 3 / 2)
    return nullptr;
  outWidth = record.width;
  outHeight = record.height;
  outSize = record.size;
  outLayout = kLayoutYVU420;
  return record.picture;
}

int32_t DycHikBinding::CloseDecoder() {
  // destroyHandle_ is always set when handle_ is, because OpenDecoder requires it.
  if (handle_) destroyHandle_(handle_);
  handle_ = nullptr;
  return 0;
}

}  // namespace quorbel
