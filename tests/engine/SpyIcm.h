#pragma once
// The platform's compressors behind the IcmCalls seam, watched: handlers can
// be made to fail to open, the input format each compressor was offered is
// kept, and chosen compress calls can be turned into the DivX 5 empty frame.
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "converter/engine/IcmCalls.h"

namespace enginetest {

struct SpyIcm {
  std::set<vfw::DWORD> refused;  // handlers whose ICOpen gives no handle
  std::set<int> emptyAt;         // compress calls answered with one byte 127
  std::vector<vfw::DWORD> opened;
  std::vector<vfw::BITMAPINFOHEADER> offered;
  int compressCalls = 0;

  trelvix::IcmCalls Calls() {
    trelvix::IcmCalls real;
    trelvix::IcmCalls c = real;
    c.open = [this, real](vfw::DWORD type, vfw::DWORD handler, vfw::UINT mode) -> vfw::HIC {
      opened.push_back(handler);
      if (refused.count(handler)) return nullptr;
      return real.open(type, handler, mode);
    };
    c.sendMessage = [this, real](vfw::HIC h, vfw::UINT msg, vfw::DWORD_PTR a, vfw::DWORD_PTR b) {
      if (msg == vfw::ICM_COMPRESS_GET_FORMAT && b == 0)
        offered.push_back(*reinterpret_cast<const vfw::BITMAPINFOHEADER*>(a));
      return real.sendMessage(h, msg, a, b);
    };
    c.compress = [this, real](vfw::HIC h, vfw::DWORD flags, vfw::LPBITMAPINFOHEADER out, void* data,
                              vfw::LPBITMAPINFOHEADER in, void* bits, vfw::DWORD* ckid, vfw::DWORD* outFlags,
                              vfw::LONG frame, vfw::DWORD size, vfw::DWORD quality, vfw::LPBITMAPINFOHEADER prevFormat,
                              void* prev) {
      const vfw::DWORD result =
          real.compress(h, flags, out, data, in, bits, ckid, outFlags, frame, size, quality, prevFormat, prev);
      if (emptyAt.count(compressCalls++)) {
        static_cast<uint8_t*>(data)[0] = 127;
        out->biSizeImage = 1;
      }
      return result;
    };
    return c;
  }
};

}  // namespace enginetest
