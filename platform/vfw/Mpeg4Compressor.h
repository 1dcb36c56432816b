/*
 * Declares the per-handle compressor. It keeps a reference to its registry family, which must
 * outlive it, and the libavcodec encoder that Begin opens. The settings persist across sessions;
 * the encoder context, packet, converter and quantiser history live only from Begin to End.
 * Callers reach it only through Message, which routes each message to the private handlers.
 */
#pragma once
// One opened MPEG-4 family compressor (MP42, XVID, DIV3, DX50): answers the
// compression messages over a libavcodec encoder that gives one packet per
// picture (no B-frames, no delay), so every ICCompress returns its frame.
#include <cstdint>

#include "platform/vfw/CompressorRegistry.h"
#include "platform/vfw/CompressorSettings.h"
#include "platform/vfw/PictureInput.h"
#include "platform/vfw/QuantiserControl.h"
#include "platform/vfw/Vfw.h"

struct AVCodec;
struct AVCodecContext;
struct AVPacket;

namespace vfw {

class Mpeg4Compressor {
 public:
  // These are the capability flags that Info reports in ICINFO.dwFlags.
  static constexpr DWORD kFlags = VIDCF_QUALITY | VIDCF_CRUNCH | VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC;

  Mpeg4Compressor(const CompressorFamily& family, const AVCodec* codec);
  ~Mpeg4Compressor();
  Mpeg4Compressor(const Mpeg4Compressor&) = delete;
  Mpeg4Compressor& operator=(const Mpeg4Compressor&) = delete;

  LRESULT Message(UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);
  void Info(ICINFO& info) const;

 private:
  LRESULT GetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const;
  LRESULT GetSize(const BITMAPINFOHEADER* in) const;
  LRESULT Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
  LRESULT Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
  LRESULT Compress(const ICCOMPRESS& c);
  LRESULT End();
  LRESULT FramesInfo(const ICCOMPRESSFRAMES* frames);
  LRESULT GetState(void* buffer, DWORD_PTR size) const;
  LRESULT SetState(const void* buffer, DWORD_PTR size);
  bool OutputMatches(const PictureLayout& in, const BITMAPINFOHEADER* out) const;
  uint64_t FrameBudget(DWORD frameSize) const;
  bool OpenEncoder();

  static size_t MaxCompressedSize(const PictureLayout& layout);

  // This is a reference, so the family object must outlive the compressor.
  const CompressorFamily& family_;
  const AVCodec* codec_;
  CompressorSettings settings_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  PictureConverter converter_;
  PictureLayout layout_;
  QuantiserControl control_;
  bool begun_ = false;
  // This is 1 right after a key frame and counts up with each delta frame. Compress compares it
  // with settings_.keyRate.
  uint64_t framesSinceKey_ = 0;
  // The timestamp of the next picture. It is 0 only before the first frame of a session, which
  // forces that frame to be a key frame.
  int64_t pts_ = 0;
};

}  // namespace vfw
