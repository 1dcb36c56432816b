// Test helper: compresses the test picture into an AVI file the way the converter does.
#include "tests/vfw/CompressionRun.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/ByteOrder.h"

namespace vfwtest {

using namespace vfw;

// Each failure puts a short reason in r.error and returns r with whatever was collected so far.
// The comma expression first sets the text, then returns r.
RunResult CompressToAvi(const std::string& path, const RunOptions& o) {
  RunResult r;
  HIC hic = ICOpen(ICTYPE_VIDEO, o.handler, ICMODE_COMPRESS);
  if (!hic) return r.error = "ICOpen failed", r;
  // The unique_ptr closes the compressor on every return path, including the early ones.
  std::unique_ptr<ICOpaque, LRESULT (*)(HIC)> closer(hic, ICClose);

  BITMAPINFOHEADER in = InputHeader(o.layout, o.width, o.height);
  LRESULT formatSize = ICCompressGetFormatSize(hic, &in);
  // Only a plain 40-byte BITMAPINFOHEADER output format is accepted, with no extra bytes after it.
  if (formatSize != LRESULT(sizeof(BITMAPINFOHEADER))) return r.error = "format size", r;
  if (ICCompressGetFormat(hic, &in, &r.output) != ICERR_OK) return r.error = "get format", r;
  ICINFO info{};
  if (ICGetInfo(hic, &info, sizeof(info)) != LRESULT(sizeof(info))) return r.error = "get info", r;
  LRESULT maxSize = ICCompressGetSize(hic, &in, &r.output);
  if (maxSize <= 0) return r.error = "get size", r;
  // The output buffer is sized to the compressor's stated worst-case frame, so every ICCompress
  // call below can reuse it.
  std::vector<uint8_t> out(static_cast<size_t>(maxSize));

  LRESULT stateSize = ICGetStateSize(hic);
  // A state size of zero or less leaves `state` empty, and both ICGetState and ICSetState are
  // skipped.
  std::vector<uint8_t> state(stateSize > 0 ? size_t(stateSize) : 0);
  if (!state.empty() && ICGetState(hic, state.data(), state.size()) != ICERR_OK) return r.error = "get state", r;

  DWORD usPerFrame = DWORD(1000000 / o.fps);
  ICCOMPRESSFRAMES frames{};
  frames.lpbiOutput = &r.output;
  frames.lpbiInput = &in;
  frames.lFrameCount = 0x0FFFFFFF;
  frames.lQuality = LONG(o.quality);
  frames.lDataRate = o.dataRate;
  frames.lKeyRate = o.keyRate;
  // 1000000 over the microseconds per frame gives the frame rate. At 25 fps that is 40000 µs a
  // frame.
  frames.dwRate = 1000000;
  frames.dwScale = usPerFrame;
  if (ICSendMessage(hic, ICM_COMPRESS_FRAMES_INFO, DWORD_PTR(&frames), sizeof(frames)) != ICERR_OK)
    return r.error = "frames info", r;
  // The rate target is built from the picture size. For 352×288, 101376·8.333e-6 ≈ 0.8448, which
  // is not below 0.3, and ×5600 gives 4730.88. A key rate of 0 sets 12000 instead, and
  // rateTargetKbps ≥ 0 overrides both.
  if (o.adjustState && state.size() >= 104) {
    double x = o.width * o.height * 8.333333333333334e-6;
    if (x < 0.3) x += 0.2;
    x *= 5600;
    if (o.keyRate == 0) x = 12000.0;
    if (o.rateTargetKbps >= 0) x = o.rateTargetKbps;
    bytes::PutF64LE(state.data() + 8, x);
    bytes::PutU32LE(state.data() + 20, uint32_t(o.keyRate));
    bytes::PutU32LE(state.data() + 28, 20480);
    bytes::PutU32LE(state.data() + 100, 600);
  }
  // ICSetState returns the bytes it took. Zero or less means the record was refused.
  if (!state.empty() && ICSetState(hic, state.data(), state.size()) <= 0) return r.error = "set state", r;
  if (ICCompressBegin(hic, &in, &r.output) != ICERR_OK) return r.error = "begin", r;

  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) return r.error = "open", r;
  AVISTREAMINFOA si{};
  si.fccType = streamtypeVIDEO;
  si.fccHandler = o.handler;
  si.dwScale = 10000;
  si.dwRate = DWORD(o.fps) * 10000;
  si.dwQuality = 10000;
  si.rcFrame = {0, 0, r.output.biWidth, r.output.biHeight};
  std::strcpy(si.szName, "Trelvix produce");
  PAVISTREAM stream = nullptr;
  // A stream failure does not return at once. It skips the frame loop, because r.error is no
  // longer empty, and the file is still released below.
  if (AVIFileCreateStream(file, &stream, &si) != AVIERR_OK ||
      AVIStreamSetFormat(stream, 0, &r.output, sizeof(r.output)) != AVIERR_OK) {
    r.error = "stream";
  }

  // int64_t is needed because 64000·40000 = 2.56e9 overflows 32 bits. The result is 2560 bytes a
  // frame; a data rate of 0 gives 0.
  DWORD bytesPerFrame = o.dataRate > 0 ? DWORD(int64_t(o.dataRate) * usPerFrame / 1000000) : 0;
  for (int n = 0; n < o.frames && r.error.empty(); ++n) {
    samplegen::Picture src = samplegen::TestPicture(o.width, o.height, n);
    std::vector<uint8_t> bits = ToLayout(o.layout, src.yuv, o.width, o.height);
    bool forced = std::find(o.forcedKeys.begin(), o.forcedKeys.end(), n) != o.forcedKeys.end();
    DWORD flags = 0, ckid = 0;
    // The compressor reports each frame's size through biSizeImage. The saved value is restored
    // afterwards, so r.output keeps its format size for the next call and for the caller.
    DWORD saved = r.output.biSizeImage;
    r.output.biSizeImage = 0;
    DWORD result = ICCompress(hic, forced ? ICCOMPRESS_KEYFRAME : 0, &r.output, out.data(), &in, bits.data(),
                              &ckid, &flags, n, n == 0 ? 0xFFFFFF : bytesPerFrame, o.quality, nullptr, nullptr);
    size_t size = r.output.biSizeImage;
    r.output.biSizeImage = saved;
    if (result != ICERR_OK) {
      r.error = "compress " + std::to_string(n);
      break;
    }
    // Per-frame keys, sizes and sources are recorded before the write. They line up with the
    // packets later read from the file.
    r.keys.push_back((flags & AVIIF_KEYFRAME) != 0);
    r.sizes.push_back(size);
    r.sources.push_back(std::move(src));
    if (AVIStreamWrite(stream, n, 1, out.data(), LONG(size), flags & AVIIF_KEYFRAME, nullptr, nullptr) !=
        AVIERR_OK)
      r.error = "write";
    if (o.afterFrame) o.afterFrame(file, n);
  }
  ICCompressEnd(hic);
  if (stream) AVIStreamRelease(stream);
  // A failing release is reported only when no earlier error was recorded, so the first reason is
  // the one kept.
  if (AVIFileRelease(file) != 0 && r.error.empty()) r.error = "file release";
  return r;
}

// Returns 0 when there are no sources or when the decoded size is not a whole set of frames, so a
// lost frame fails any PSNR threshold. Otherwise the result is the minimum over frames, capped at
// 99.
double LowestPsnr(const std::vector<uint8_t>& decoded, const std::vector<samplegen::Picture>& sources) {
  if (sources.empty()) return 0;
  size_t frameBytes = sources[0].yuv.size();
  if (decoded.size() != frameBytes * sources.size()) return 0;
  double lowest = 99;
  for (size_t i = 0; i < sources.size(); ++i)
    lowest = std::min(lowest, samplegen::PsnrY(decoded.data() + i * frameBytes, sources[i].yuv.data(),
                                               sources[i].width, sources[i].height));
  return lowest;
}

}  // namespace vfwtest
