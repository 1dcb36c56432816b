#pragma once
// Adapters that libraries call with their own frame records; each turns the
// record into a FrameInfo and forwards to the registered DecodeCallback.
//
// The registered callback is one value for the whole process (the last
// SetDecCallBack of any PlayerBackend wins): libraries call the adapters
// without any context of ours.
#include <cstdint>

#include "converter/backends/DecodeCallback.h"
#include "player/include/Quorbel.h"

namespace trelvix {

void SetRegisteredDecodeCallback(DecodeCallback callback);
DecodeCallback RegisteredDecodeCallback();

// Whole frames per second from a library's float rate: the integer part, plus
// one when the fraction exceeds 0.49999. Rates that are not a finite number
// in 0..INT32_MAX give 0 (unknown).
int32_t RoundFrameRate(float rate);

// Libraries whose decode callback hands a DecFrameInfo record (Quorbel and
// JVSDKP): registered as the library's DecCallBack.
void FrameRecordAdapter(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* record);

}  // namespace trelvix
