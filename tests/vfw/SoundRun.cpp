// Test helper: converts 16-bit PCM into an AVI sound stream the way the converter does.
#include "tests/vfw/SoundRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vfw/Vfw.h"

namespace vfwtest {

using namespace vfw;

// nBlockAlign is the number of bytes per sample frame. For 16-bit mono at 8000 Hz it is 2, which
// gives 16000 bytes per second.
WAVEFORMATEX PcmFormat(int rate, int bits, int channels) {
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = WORD(channels);
  wf.nSamplesPerSec = DWORD(rate);
  wf.wBitsPerSample = WORD(bits);
  wf.nBlockAlign = WORD(bits * channels / 8);
  wf.nAvgBytesPerSec = DWORD(rate) * wf.nBlockAlign;
  return wf;
}

// Sums a 440 Hz and a 1230 Hz sine. The peak, 9000 + 3000 = 12000, stays inside the int16 range.
std::vector<int16_t> Tone(size_t samples, int rate) {
  std::vector<int16_t> out(samples);
  for (size_t i = 0; i < samples; ++i)
    out[i] = int16_t(9000 * std::sin(2 * M_PI * 440.0 * double(i) / rate) +
                     3000 * std::sin(2 * M_PI * 1230.0 * double(i) / rate));
  return out;
}

// The source is 8000 Hz 16-bit mono PCM in every case. For a non-PCM tag the steps run in order:
// the tag details give the format size, acmFormatSuggest fills a destination of that size, the
// stream opens, acmStreamSize sizes the output for a full source buffer, and one header is
// prepared. A failing setup step returns at once with a short error name. After that, errors are
// recorded in error and stop further feeding, while cleanup still runs.
SoundRunResult ConvertToAvi(const std::string& path, WORD tag, const std::vector<int16_t>& samples,
                            size_t blockBytes, bool finish) {
  SoundRunResult r;
  constexpr DWORD kSourceBytes = 16384;
  WAVEFORMATEX source = PcmFormat(8000, 16, 1);
  HACMSTREAM stream = nullptr;
  std::vector<uint8_t> srcBuffer(kSourceBytes), dstBuffer;
  ACMSTREAMHEADER header{};
  bool converting = tag != WAVE_FORMAT_PCM;
  if (converting) {
    ACMFORMATTAGDETAILSA details{};
    details.cbStruct = sizeof(details);
    details.dwFormatTag = tag;
    if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) != MMSYSERR_NOERROR ||
        details.cbFormatSize == 0 || details.dwFormatTag != tag)
      return r.error = "details", r;
    // The buffer is sized from cbFormatSize so that codec-specific fields after the WAVEFORMATEX
    // part fit.
    r.format.assign(details.cbFormatSize, 0);
    auto* dst = reinterpret_cast<WAVEFORMATEX*>(r.format.data());
    dst->wFormatTag = tag;
    if (acmFormatSuggest(nullptr, &source, dst, DWORD(r.format.size()), ACM_FORMATSUGGESTF_WFORMATTAG) !=
        MMSYSERR_NOERROR)
      return r.error = "suggest", r;
    if (acmStreamOpen(&stream, nullptr, &source, dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR)
      return r.error = "open", r;
    DWORD dstSize = 0;
    if (acmStreamSize(stream, kSourceBytes, &dstSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR || dstSize == 0)
      return acmStreamClose(stream, 0), r.error = "size", r;
    dstBuffer.resize(dstSize);
    header.cbStruct = sizeof(header);
    header.pbSrc = srcBuffer.data();
    header.cbSrcLength = kSourceBytes;
    header.pbDst = dstBuffer.data();
    header.cbDstLength = dstSize;
    if (acmStreamPrepareHeader(stream, &header, 0) != MMSYSERR_NOERROR)
      return acmStreamClose(stream, 0), r.error = "prepare", r;
    // The header is prepared for the full 16384 bytes and then set to 0. From here on, cbSrcLength
    // counts the pending bytes kept at the start of srcBuffer.
    header.cbSrcLength = 0;
  } else {
    r.format.assign(reinterpret_cast<uint8_t*>(&source), reinterpret_cast<uint8_t*>(&source) + sizeof(source));
  }
  WAVEFORMATEX wf;
  // The struct is copied out of the byte vector so its fields can be read.
  std::memcpy(&wf, r.format.data(), sizeof(wf));

  PAVIFILE file = nullptr;
  PAVISTREAM audio = nullptr;
  AVISTREAMINFOA si{};
  si.fccType = streamtypeAUDIO;
  // The stream runs at dwRate/dwScale = nAvgBytesPerSec/nBlockAlign blocks per second. For 16-bit
  // mono PCM that is 16000/2 = 8000.
  si.dwScale = wf.nBlockAlign;
  si.dwRate = wf.nAvgBytesPerSec;
  si.dwSampleSize = wf.nBlockAlign;
  std::strcpy(si.szName, "Trelvix produce");
  // A small picture stream alongside, as in the converter's files: ffmpeg
  // only estimates the duration of AVI files that have sound alone.
  PAVISTREAM video = nullptr;
  AVISTREAMINFOA vi{};
  vi.fccType = streamtypeVIDEO;
  vi.dwScale = 1;
  vi.dwRate = 25;
  vi.rcFrame = {0, 0, 16, 16};
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(bi);
  bi.biWidth = bi.biHeight = 16;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = 16 * 16 * 3;
  std::vector<uint8_t> picture(bi.biSizeImage, 0x80);
  LONG pictures = 0;
  // A failure here only records "avi". The feed loop checks error and stops before any write.
  if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK ||
      AVIFileCreateStream(file, &video, &vi) != AVIERR_OK ||
      AVIStreamSetFormat(video, 0, &bi, sizeof(bi)) != AVIERR_OK ||
      AVIFileCreateStream(file, &audio, &si) != AVIERR_OK ||
      AVIStreamSetFormat(audio, 0, r.format.data(), LONG(r.format.size())) != AVIERR_OK)
    r.error = "avi";

  // Empty outputs are skipped. The start position passed to AVIStreamWrite is the number of chunks
  // written so far.
  auto write = [&](const uint8_t* data, size_t size) {
    if (size == 0) return;
    if (AVIStreamWrite(audio, LONG(r.writes), 1, const_cast<uint8_t*>(data), LONG(size), 0, nullptr, nullptr) !=
        AVIERR_OK)
      r.error = "write";
    ++r.writes;
  };
  // After each call, the unconsumed source tail moves to the start of the buffer so the next piece
  // can be appended behind it. The lambda returns false with an error name when the call fails or
  // reports using more than it was given.
  auto convert = [&](DWORD flags) {
    if (acmStreamConvert(stream, &header, flags) != MMSYSERR_NOERROR) return r.error = "convert", false;
    if (header.cbSrcLengthUsed > header.cbSrcLength || header.cbDstLengthUsed > header.cbDstLength)
      return r.error = "lengths", false;
    DWORD left = header.cbSrcLength - header.cbSrcLengthUsed;
    std::memmove(srcBuffer.data(), srcBuffer.data() + header.cbSrcLengthUsed, left);
    header.cbSrcLength = left;
    write(dstBuffer.data(), header.cbDstLengthUsed);
    return true;
  };

  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  size_t total = samples.size() * 2;
  for (size_t at = 0; at < total && r.error.empty(); at += blockBytes) {
    size_t size = std::min(blockBytes, total - at);
    // One picture for every 40 ms of sound handed over.
    while (pictures * 320 < LONG((at + size) / 2) && r.error.empty())
      if (AVIStreamWrite(video, pictures++, 1, picture.data(), LONG(picture.size()), AVIIF_KEYFRAME, nullptr,
                         nullptr) != AVIERR_OK)
        r.error = "picture";
    if (!converting) {
      write(bytes + at, size);
      continue;
    }
    // The pending bytes plus the new piece must fit in the 16384-byte source buffer.
    if (kSourceBytes - header.cbSrcLength < size) return r.error = "pending overflow", r;
    std::memcpy(srcBuffer.data() + header.cbSrcLength, bytes + at, size);
    header.cbSrcLength += DWORD(size);
    convert(ACM_STREAMCONVERTF_BLOCKALIGN);
  }
  // END makes the codec emit what it holds. If the output exactly filled the destination, more may
  // be waiting, so calls with no new input repeat until one returns less than a full buffer.
  if (converting && finish && r.error.empty()) {
    convert(ACM_STREAMCONVERTF_END);
    // What did not fit the destination buffer comes with the next calls.
    while (r.error.empty() && header.cbDstLengthUsed == header.cbDstLength) convert(ACM_STREAMCONVERTF_BLOCKALIGN);
  }
  if (stream) {
    // ACM expects the header's source length to match the size it was prepared with before it is
    // unprepared.
    header.cbSrcLength = kSourceBytes;
    acmStreamUnprepareHeader(stream, &header, 0);
    acmStreamClose(stream, 0);
  }
  if (audio) AVIStreamRelease(audio);
  if (video) AVIStreamRelease(video);
  // AVIFileRelease returns the remaining reference count, and a non-zero count is recorded as an
  // error.
  if (file && AVIFileRelease(file) != 0 && r.error.empty()) r.error = "release";
  return r;
}

}  // namespace vfwtest
