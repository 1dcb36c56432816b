#pragma once
// Callback shapes and records of the JP and TM libraries that the converter
// meets (bindings) and the stand-in libraries of the tests produce.
#include <cstdint>

namespace trelvix {

// --- JP: Player_SetDecodeCallBack(port, 2, callback) ----------------------
using JpDecodeCallback = void (*)(int32_t port, uint8_t* buffer, int32_t size, int32_t width, int32_t height,
                                  int32_t stamp, int32_t reserved1, int32_t reserved2);
// Player_SetFileRefCallBack(port, callback): called with the port alone.
using JpIndexCallback = void (*)(int32_t port);

// --- TM: the decoder module the TM library hands its pictures to ----------
// The library gets a decoder handle from the open function and passes every
// decoded I420 picture to the render function; nothing else sees them.
struct TmPictureDescriptor {
  int32_t reserved[2];
  int32_t width;
  int32_t height;
};
inline constexpr const char* kTmDecoderOpen = "Tm4Dec_Open";
inline constexpr const char* kTmDecoderRender = "Tm4Dec_Render";
using TmDecoderOpen = void* (*)();
using TmDecoderRender = int32_t (*)(void* handle, uint8_t* picture, const TmPictureDescriptor* descriptor,
                                    int32_t reserved1, int32_t reserved2);

// TM4KFILEPLAYER_GetFileHead fills this many bytes; the seventh 32-bit word
// is the recording's length in milliseconds.
inline constexpr int32_t kTmFileHeadSize = 160;
inline constexpr int32_t kTmFileHeadLengthOffset = 24;
// The work buffer the binding holds while the library is attached.
inline constexpr int32_t kTmWorkBufferSize = 1'216'568;

}  // namespace trelvix
