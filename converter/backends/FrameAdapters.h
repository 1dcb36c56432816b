#pragma once
// Adapters that libraries call with their own frame records; each turns the
// record into a FrameInfo and forwards to the registered DecodeCallback.
//
// The registered callback is one value for the whole process (the last
// SetDecCallBack of any PlayerBackend wins): libraries call the adapters
// without any context of ours.
#include <cstdint>

#include "converter/backends/DecodeCallback.h"
#include "converter/backends/MakerRecords.h"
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

// --- TK, YH, LM ------------------------------------------------------------
// TK pictures are delivered once each: a frame number not above the last one
// delivered is a repeat. SetDecCallBack of TK starts the count again at 0.
void ResetLastTkFrameNumber();
// TKL_Player's video callback: pictures by frame number to the registered callback.
void TkVideoAdapter(int32_t port, uint8_t* buffer, int32_t size, const TkFrameRecord* record, void* user);
// TKL_Player's second callback: pictures and sound to the callback given as `user`.
void TkSecondAdapter(int32_t port, uint8_t* buffer, int32_t size, const TkFrameRecord* record, void* user);
// TK9_Player: a packed picture as it is, or three planes joined into one I420 picture.
void T9VideoAdapter(int32_t port, const T9VideoRecord* record);
void T9SoundAdapter(int32_t port, const T9SoundRecord* record);
inline constexpr int32_t kT9AssemblySize = 1216512;
// TMDEC's display callback.
void YhAdapter(int32_t port, int32_t size, uint8_t* buffer, int32_t width, int32_t height, int32_t stamp,
               int32_t reserved, int32_t frameRate);
// LM_PlayerSDK's play callback: planar pictures laid out without row padding
// in `destination` (kLmFrameBufferSize bytes), RGB pictures and sound as they
// are, all on port 0. Returns the pause the library makes before its next
// frame: 40 ms until the conversion has the library's index, then 1.
int32_t LmAdapter(uint8_t* source, const LmFrameRecord* record, uint8_t* destination, int32_t reserved);
// Set by the conversion when the playing library's index is complete.
void SetIndexCompleteForAdapters(bool complete);

// --- JP ----------------------------------------------------------------------
// JP's decode callback (JpTmRecords.h): an I420 picture with its size and
// stamp as arguments; the library gives no frame rate, 25 is assumed.
void JpFrameAdapter(int32_t port, uint8_t* buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                    int32_t reserved1, int32_t reserved2);

}  // namespace trelvix
