/*
 * Stands in for a video compressor through the IcmCalls table of functions. Calls() returns
 * lambdas bound to this object, so the object must outlive whatever holds them. open hands back
 * the object's own address as the handle, and sendMessage answers the format, size, state,
 * frames-info and begin/end messages. compress records each call and writes outputSize bytes of
 * 0x11, except at the calls listed in emptyAt, where it writes a 1-byte frame. A frame is flagged
 * as a key frame when the caller asked for one or its call is in extraKeyAt.
 */
#pragma once
// A compressor behind the IcmCalls seam that records what it is asked and
// answers as a test sets it up: its handler and flags, its state record, and
// per call the compressed size, extra key frames or the DivX empty frame.
#include <cstring>
#include <set>
#include <vector>

#include "converter/engine/IcmCalls.h"
#include "platform/ByteOrder.h"

namespace enginetest {

struct FakeIcm {
  uint32_t handler = bytes::FourCC("MP42");
  vfw::DWORD flags = vfw::VIDCF_QUALITY | vfw::VIDCF_CRUNCH | vfw::VIDCF_TEMPORAL | vfw::VIDCF_FASTTEMPORALC;
  size_t stateSize = 128;
  int outputSize = 100;
  std::set<int> emptyAt;     // compress calls that give the 1-byte 127 frame
  std::set<int> extraKeyAt;  // compress calls the compressor makes key frames on its own

  // Recorded.
  std::vector<vfw::DWORD> compressFlags;
  std::vector<vfw::LONG> frameNumbers;
  std::vector<vfw::DWORD> frameSizes;
  std::vector<vfw::DWORD> qualities;
  std::vector<uint8_t> lastState;
  int setStateCalls = 0;
  vfw::ICCOMPRESSFRAMES framesInfo{};
  bool began = false, ended = false, closed = false;


  // Every lambda captures this, so the table is valid only while the object lives.
  trelvix::IcmCalls Calls() {
    trelvix::IcmCalls c;
    c.open = [this](vfw::DWORD, vfw::DWORD, vfw::UINT) { return reinterpret_cast<vfw::HIC>(this); };
    c.close = [this](vfw::HIC) {
      closed = true;
      return vfw::LRESULT(0);
    };
    c.getInfo = [this](vfw::HIC, vfw::ICINFO* info, vfw::DWORD) {
      info->fccType = vfw::ICTYPE_VIDEO;
      info->fccHandler = handler;
      info->dwFlags = flags;
      return vfw::LRESULT(sizeof(vfw::ICINFO));
    };
    c.sendMessage = [this](vfw::HIC, vfw::UINT msg, vfw::DWORD_PTR a, vfw::DWORD_PTR b) -> vfw::LRESULT {
      switch (msg) {
        case vfw::ICM_COMPRESS_GET_FORMAT:
          // A null output (b == 0) asks for the size of the format, 40 bytes for a
          // BITMAPINFOHEADER. Otherwise the input header is copied and only its compression is
          // changed to the handler.
          if (b == 0) return 40;
          std::memcpy(reinterpret_cast<void*>(b), reinterpret_cast<void*>(a), 40);
          reinterpret_cast<vfw::BITMAPINFOHEADER*>(b)->biCompression = handler;
          return vfw::ICERR_OK;
        case vfw::ICM_COMPRESS_GET_SIZE:
          // Every compressed frame is claimed to fit in 1 << 16 = 65536 bytes.
          return 1 << 16;
        case vfw::ICM_GETSTATE:
          // A null buffer asks for stateSize. A real buffer gets b bytes of 0x5A.
          if (a == 0) return vfw::LRESULT(stateSize);
          std::memset(reinterpret_cast<void*>(a), 0x5A, b);
          return vfw::ICERR_OK;
        case vfw::ICM_SETSTATE:
          ++setStateCalls;
          // The last state set is kept byte for byte, and the whole length is returned as taken.
          lastState.assign(reinterpret_cast<uint8_t*>(a), reinterpret_cast<uint8_t*>(a) + b);
          return vfw::LRESULT(b);
        case vfw::ICM_COMPRESS_FRAMES_INFO:
          framesInfo = *reinterpret_cast<vfw::ICCOMPRESSFRAMES*>(a);
          return vfw::ICERR_OK;
        case vfw::ICM_COMPRESS_BEGIN:
          began = true;
          return vfw::ICERR_OK;
        case vfw::ICM_COMPRESS_END:
          ended = true;
          return vfw::ICERR_OK;
        default:
          return vfw::ICERR_UNSUPPORTED;
      }
    };
    c.compress = [this](vfw::HIC, vfw::DWORD dwFlags, vfw::LPBITMAPINFOHEADER out, void* data,
                        vfw::LPBITMAPINFOHEADER, void*, vfw::DWORD*, vfw::DWORD* outFlags, vfw::LONG frameNumber,
                        vfw::DWORD frameSize, vfw::DWORD quality, vfw::LPBITMAPINFOHEADER, void*) {
      // The call number is the count of earlier compress calls, so emptyAt and extraKeyAt count
      // from 0 over the whole run.
      const int call = int(compressFlags.size());
      compressFlags.push_back(dwFlags);
      frameNumbers.push_back(frameNumber);
      frameSizes.push_back(frameSize);
      qualities.push_back(quality);
      auto* bytes = static_cast<uint8_t*>(data);
      // The empty frame returns before the key test, so even a requested key frame comes back
      // without AVIIF_KEYFRAME.
      if (emptyAt.count(call)) {
        bytes[0] = 127;
        out->biSizeImage = 1;
        *outFlags = 0;
        return vfw::DWORD(vfw::ICERR_OK);
      }
      std::memset(bytes, 0x11, size_t(outputSize));
      out->biSizeImage = vfw::DWORD(outputSize);
      *outFlags = ((dwFlags & vfw::ICCOMPRESS_KEYFRAME) || extraKeyAt.count(call)) ? vfw::AVIIF_KEYFRAME : 0;
      return vfw::DWORD(vfw::ICERR_OK);
    };
    return c;
  }
};

}  // namespace enginetest
