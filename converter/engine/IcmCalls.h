#pragma once
// The compressor services a VideoCompressor calls, as a replaceable table:
// the platform's by default; tests put a compressor of their own behind it.
#include <functional>

#include "platform/vfw/Vfw.h"

namespace trelvix {

struct IcmCalls {
  std::function<vfw::HIC(vfw::DWORD fccType, vfw::DWORD fccHandler, vfw::UINT mode)> open = vfw::ICOpen;
  std::function<vfw::LRESULT(vfw::HIC)> close = vfw::ICClose;
  std::function<vfw::LRESULT(vfw::HIC, vfw::UINT, vfw::DWORD_PTR, vfw::DWORD_PTR)> sendMessage = vfw::ICSendMessage;
  std::function<vfw::LRESULT(vfw::HIC, vfw::ICINFO*, vfw::DWORD)> getInfo = vfw::ICGetInfo;
  std::function<vfw::DWORD(vfw::HIC, vfw::DWORD, vfw::LPBITMAPINFOHEADER, void*, vfw::LPBITMAPINFOHEADER, void*,
                           vfw::DWORD*, vfw::DWORD*, vfw::LONG, vfw::DWORD, vfw::DWORD, vfw::LPBITMAPINFOHEADER,
                           void*)>
      compress = vfw::ICCompress;
  std::function<vfw::DWORD(vfw::HIC, vfw::DWORD, vfw::LPBITMAPINFOHEADER, void*, vfw::LPBITMAPINFOHEADER, void*)>
      decompress = vfw::ICDecompress;
};

}  // namespace trelvix
