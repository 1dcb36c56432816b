// Video Compression Manager entry points: handles over the registered
// compressors, one lock per handle.
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/vfw/CompressorRegistry.h"
#include "platform/vfw/Mpeg4Compressor.h"
#include "platform/vfw/Vfw.h"

namespace vfw {

// HIC handles point at this object. It pairs one compressor with the mutex that serialises every
// message sent through the handle.
struct ICOpaque {
  ICOpaque(const CompressorFamily& family, const AVCodec* codec) : compressor(family, codec) {}
  std::mutex lock;
  Mpeg4Compressor compressor;
};

// Returns null for a non-video type, for a decompression mode, for an unknown handler, or when
// libavcodec lacks the family's encoder.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode) {
  if (!SameFourCC(fccType, ICTYPE_VIDEO)) return nullptr;
  // Only compression is offered.
  if (wMode != ICMODE_COMPRESS && wMode != ICMODE_FASTCOMPRESS && wMode != ICMODE_QUERY) return nullptr;
  const CompressorFamily* family = FindCompressor(fccHandler);
  if (!family) return nullptr;
  const AVCodec* codec = avcodec_find_encoder_by_name(family->encoder);
  if (!codec) return nullptr;  // this libavcodec was built without it
  return new ICOpaque(*family, codec);
}

LRESULT ICClose(HIC hic) {
  if (!hic) return ICERR_BADHANDLE;
  delete hic;
  return ICERR_OK;
}

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
  if (!hic) return ICERR_BADHANDLE;
  // The lock is held for the whole message, so a Compress call cannot overlap a Begin, an End or a
  // SetState on the same handle.
  std::lock_guard<std::mutex> guard(hic->lock);
  return hic->compressor.Message(msg, dw1, dw2);
}

LRESULT ICGetInfo(HIC hic, ICINFO* picinfo, DWORD cb) {
  // Returns 0 for a missing handle or buffer. Otherwise it returns the number of ICINFO bytes
  // copied, which is at most cb.
  if (!hic || !picinfo) return 0;
  return ICSendMessage(hic, ICM_GETINFO, DWORD_PTR(picinfo), cb);
}

DWORD ICCompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiOutput, void* lpData,
                 LPBITMAPINFOHEADER lpbiInput, void* lpBits, DWORD* lpckid, DWORD* lpdwFlags,
                 LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, LPBITMAPINFOHEADER lpbiPrev,
                 void* lpPrev) {
  // Packs the arguments into an ICCOMPRESS and sends ICM_COMPRESS. The LRESULT that comes back is
  // narrowed to a DWORD.
  ICCOMPRESS c{};
  c.dwFlags = dwFlags;
  c.lpbiOutput = lpbiOutput;
  c.lpOutput = lpData;
  c.lpbiInput = lpbiInput;
  c.lpInput = lpBits;
  c.lpckid = lpckid;
  c.lpdwFlags = lpdwFlags;
  c.lFrameNum = lFrameNum;
  c.dwFrameSize = dwFrameSize;
  c.dwQuality = dwQuality;
  c.lpbiPrev = lpbiPrev;
  c.lpPrev = lpPrev;
  return DWORD(ICSendMessage(hic, ICM_COMPRESS, DWORD_PTR(&c), sizeof(c)));
}

// Only compression is offered, so every open handle refuses decompression.
DWORD ICDecompress(HIC hic, DWORD, LPBITMAPINFOHEADER, void*, LPBITMAPINFOHEADER, void*) {
  return hic ? DWORD(ICERR_UNSUPPORTED) : DWORD(ICERR_BADHANDLE);
}

}  // namespace vfw
