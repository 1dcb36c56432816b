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

// --- JP ----------------------------------------------------------------------
// JP's decode callback (JpTmRecords.h): an I420 picture with its size and
// stamp as arguments; the library gives no frame rate, 25 is assumed.
void JpFrameAdapter(int32_t port, uint8_t* buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                    int32_t reserved1, int32_t reserved2);

}  // namespace trelvix
