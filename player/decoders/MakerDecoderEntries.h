#pragma once
// The entries of the makers' decoder libraries: their names, their types and
// the records they fill. The bindings call through these types and the test
// stand-ins implement them, so both sides share one definition.
//
// Calling convention: the makers built most of these libraries for 32-bit
// Windows, where the callee removes the arguments (stdcall); Hi264 and dllh264
// use the C convention. On x86-64 Linux there is a single calling convention
// for every function, so the plain C function types below call a library
// built for Linux with these names correctly, whichever convention its
// Windows build had. Integers stay 32-bit as in the originals; instance
// handles and pointers are pointer-sized. Records that hold pointers take
// their natural 64-bit layout, fields in the makers' order.
#include <cstdint>

extern "C" {

using MakerHandle = void*;

// --- HBPlaySDK.dll (kind 101) ------------------------------------------------
struct HbFrameRecord {
  int32_t reserved0;
  int32_t capacity;   // in: size of buffer; after a call without buffer: the size it needs
  uint8_t* buffer;    // planar Y, U, V
  int32_t width;
  int32_t height;
  int32_t reserved[7];
};
using HbPlayOpenStreamEx = MakerHandle (*)(const uint8_t* header, int32_t headerLength, int32_t mode);
using HbPlayCloseStream = int32_t (*)(MakerHandle handle);
// Non-zero when the record describes a picture; *pending counts pictures the
// library still holds for calls without data.
using HbPlayDecodeOneFrame = int32_t (*)(MakerHandle handle, const uint8_t* frame, int32_t frameSize, int32_t flags,
                                         HbFrameRecord* record, int32_t* pending);

// --- DycHikSingleThreadDecode.dll (kind 102) ---------------------------------
struct HikFrameRecord {
  int32_t hasPicture;  // 1: picture holds a decoded picture
  const uint8_t* picture;  // planar Y, V, U, owned by the library
  int32_t width;
  int32_t height;
  int32_t reserved0;
  int32_t size;        // bytes of the picture
  int32_t reserved[16];
};
using HkStdCreateHandle = int32_t (*)(const uint8_t* header, int32_t headerLength, int32_t bufferSize,
                                      MakerHandle* handle);
using HkStdInputData = int32_t (*)(MakerHandle handle, const uint8_t* data, int32_t size);
using HkStdGetOneFrame = int32_t (*)(MakerHandle handle, HikFrameRecord* record);
using HkStdDestroyHandle = int32_t (*)(MakerHandle handle);

// --- hi_h264dec_w.dll (kind 103) ---------------------------------------------
struct Hi264Attributes {
  uint32_t reserved0;
  uint32_t reserved1;
  uint32_t maxWidthInBlocks;   // 16-pixel blocks
  uint32_t maxHeightInBlocks;
  uint32_t bufferCount;
  uint32_t reserved[3];
};
struct Hi264Output {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t width;
  int32_t height;
  int32_t lumaPitch;
  int32_t chromaPitch;
  int32_t reserved0[6];
  int32_t errorFlag;  // non-zero: the picture is not usable
  int32_t reserved1[8];
};
using Hi264DecCreateEntry = MakerHandle (*)(Hi264Attributes* attributes);
using Hi264DecDestroyEntry = int32_t (*)(MakerHandle handle);
// 0 with a picture in output.
using Hi264DecAUEntry = int32_t (*)(MakerHandle handle, const uint8_t* frame, int32_t frameSize, uint64_t timeStamp,
                                    Hi264Output* output, int32_t flags);

// --- dllh264.dll (kind 104) --------------------------------------------------
using H264DecodeInitAll = void (*)();
using H264DecodeCleanAll = void (*)();
using H264DecodeInit = MakerHandle (*)();
using H264DecodeEnd = int32_t (*)(MakerHandle handle);
// Above 0 with a planar Y, U, V picture written to output.
using H264DecodeFrame = int32_t (*)(MakerHandle handle, const uint8_t* frame, int32_t frameSize, uint8_t* output,
                                    int32_t* width, int32_t* height, int32_t* frameSizeInOut, int32_t flags);

// --- Decoder6ks.dll (kind 105) -----------------------------------------------
struct Ave6kParameters {
  const uint8_t* data;
  int32_t flag;
  int32_t width;
  int32_t height;
  int32_t length;
  int32_t spare;
  int32_t last;  // always 6800
};
// Filled by the library; no field of it is relied on.
struct Ave6kOutput {
  uintptr_t words[16];
};
using Ave6kCreateDecoder = MakerHandle (*)(Ave6kParameters* parameters, Ave6kOutput* output);
using Ave6kReleaseDecoder = int32_t (*)(MakerHandle handle);
using Ave6kDecoderOneFrame = int32_t (*)(MakerHandle handle, Ave6kParameters* parameters, Ave6kOutput* output);
using Ave6kSetVideoQuality = int32_t (*)(MakerHandle handle, int32_t quality);

// --- HH5KDecoder.dll (kind 106) ----------------------------------------------
struct Hh5kFrameRecord {
  int32_t resolutionCode;
  int32_t height;
  int32_t width;
  int32_t resolutionCodeAgain;
  int32_t reserved[3];
};
using Hh5kInitDecoder = MakerHandle (*)();
using Hh5kReleaseDecoder = int32_t (*)(MakerHandle handle);
// The frame is in the 12-byte maker frame form, which carries its own size.
// 0 with a planar Y, U, V picture written to output.
using Hh5kDecodeOneFrame = int32_t (*)(MakerHandle handle, const uint8_t* frame, uint8_t* output,
                                       Hh5kFrameRecord* record);
using Hh5kSetDecoderMode = int32_t (*)(MakerHandle handle, int32_t width, int32_t mode);

// --- EEoPlaySdk.dll (kind 107) -----------------------------------------------
struct EEoStreamParameters {
  int32_t kind;  // always 6
  int32_t reserved0;
  int32_t width;
  int32_t height;
  int32_t reserved1;
  int32_t reserved2;
};
using EEoPlayInit = int32_t (*)();
// 0: the stream is open. The parameters are passed by value.
using EEoPlayOpenStream = int32_t (*)(int32_t slot, EEoStreamParameters parameters);
// Above 0 with *pictureOrSize set to the address of a packed Y0 U Y1 V picture.
// Before the call *pictureOrSize holds the frame size and *framePointer the
// frame's address.
using EEoPlayDecodeVideo = int32_t (*)(int32_t slot, const uint8_t* frame, int32_t frameSize,
                                       uintptr_t* pictureOrSize, uintptr_t* framePointer);
using EEoPlayCloseStream = int32_t (*)(int32_t slot);

}  // extern "C"

namespace quorbel::maker {

// The fixed output buffer of the dllh264 and HH5KDecoder bindings.
constexpr int32_t kFixedOutputSize = 4147200;

}  // namespace quorbel::maker
