/*
 * Builds the 'hdrl' list from the stream records once all data is written: a main header, one
 * 'strl' per stream, then an 'odml' list. Frame time, data rate and picture size come from the
 * first video stream, and a file without video reports zero for them. MaxHeaderListBytes gives the
 * bound the writer reserves at the start, so the list built here has to stay within it.
 */
#include "platform/vfw/AviHeaderBuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/vfw/RiffBuilder.h"

namespace vfw {

namespace {

constexpr uint32_t AVIF_HASINDEX = 0x00000010;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x00000100;
constexpr size_t kMainHeaderBytes = 56;
constexpr size_t kStreamHeaderBytes = 56;
constexpr size_t kDmlhBytes = 248;

// 64-bit counts are clamped into 32-bit header fields instead of wrapping.
uint32_t Saturate32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

const AviStreamRecord* FirstVideo(const std::vector<std::unique_ptr<AviStreamRecord>>& streams) {
  for (const auto& s : streams)
    if (s->IsVideo()) return s.get();
  return nullptr;
}

// Picture size from the stream's frame rectangle, else from its bitmap format.
void PictureSize(const AviStreamRecord& s, uint32_t& width, uint32_t& height) {
  // If rcFrame is empty, the size is read from the bitmap header in the format at offsets 4 and 8.
  // A negative (top-down) height is reported by its magnitude, e.g. -480 gives 480, and a
  // non-positive width becomes 0.
  const RECT& r = s.info.rcFrame;
  if (r.right > r.left && r.bottom > r.top) {
    width = uint32_t(r.right - r.left);
    height = uint32_t(r.bottom - r.top);
    return;
  }
  width = height = 0;
  if (s.format.size() >= 12) {
    int32_t w = int32_t(bytes::U32LE(s.format.data() + 4));
    int32_t h = int32_t(bytes::U32LE(s.format.data() + 8));
    width = w > 0 ? uint32_t(w) : 0;
    height = h < 0 ? uint32_t(-int64_t(h)) : uint32_t(h);
  }
}

void MainHeader(RiffBuilder& b, const std::vector<std::unique_ptr<AviStreamRecord>>& streams,
                uint32_t firstRiffVideoFrames) {
  const AviStreamRecord* video = FirstVideo(streams);
  uint32_t usPerFrame = 0, maxBytesPerSec = 0, width = 0, height = 0;
  uint32_t suggested = 0;
  for (const auto& s : streams) suggested = std::max(suggested, s->largestChunk);
  if (video) {
    PictureSize(*video, width, height);
    if (video->info.dwRate > 0) {
      // Frame time in microseconds, rounded to nearest: scale 1001 and rate 30000 give (1001000000
      // + 15000) / 30000 = 33367.
      usPerFrame = Saturate32((uint64_t(video->info.dwScale) * 1000000 + video->info.dwRate / 2) /
                              video->info.dwRate);
      // The data rate divides all streams' bytes by the video's duration. Example: 300 frames at
      // 30 per second with 15,000,000 bytes in total gives 1,500,000 bytes per second.
      double seconds = double(video->length) * video->info.dwScale / video->info.dwRate;
      uint64_t total = 0;
      for (const auto& s : streams) total += s->bytes;
      if (seconds > 0) maxBytesPerSec = Saturate32(uint64_t(double(total) / seconds));
    }
  }
  size_t mark = b.BeginChunk("avih");
  b.U32(usPerFrame);
  b.U32(maxBytesPerSec);
  b.U32(0);  // padding granularity
  b.U32(AVIF_HASINDEX | AVIF_ISINTERLEAVED);
  // Only the first RIFF's video frames are counted here; the full length goes into 'dmlh'.
  b.U32(firstRiffVideoFrames);
  b.U32(0);  // initial frames
  b.U32(uint32_t(streams.size()));
  b.U32(suggested);
  b.U32(width);
  b.U32(height);
  b.Zeros(16);
  b.EndChunk(mark);
}

void StreamList(RiffBuilder& b, std::vector<uint8_t>& out, const AviStreamRecord& s) {
  size_t list = b.BeginList("strl");

  const AVISTREAMINFOA& i = s.info;
  size_t strh = b.BeginChunk("strh");
  b.U32(i.fccType);
  b.U32(i.fccHandler);
  b.U32(i.dwFlags);
  b.U16(i.wPriority);
  b.U16(i.wLanguage);
  b.U32(i.dwInitialFrames);
  b.U32(i.dwScale);
  b.U32(i.dwRate);
  b.U32(i.dwStart);
  b.U32(Saturate32(s.length));
  b.U32(s.largestChunk);
  b.U32(i.dwQuality);
  b.U32(i.dwSampleSize);
  // The frame rectangle is stored in 16-bit fields, so each coordinate is truncated.
  b.U16(uint16_t(i.rcFrame.left));
  b.U16(uint16_t(i.rcFrame.top));
  b.U16(uint16_t(i.rcFrame.right));
  b.U16(uint16_t(i.rcFrame.bottom));
  b.EndChunk(strh);

  size_t strf = b.BeginChunk("strf");
  b.Bytes(s.format.data(), s.format.size());
  b.EndChunk(strf);

  // The name is written only when non-empty, capped at kAviMaxNameBytes - 1 bytes plus a
  // terminator, matching the bound used for the reserve.
  size_t nameLength = strnlen(i.szName, sizeof(i.szName));
  if (nameLength > 0) {
    size_t strn = b.BeginChunk("strn");
    b.Bytes(i.szName, std::min(nameLength, kAviMaxNameBytes - 1));
    b.U8(0);
    b.EndChunk(strn);
  }

  // b writes into the same buffer, so the 'indx' chunk is appended to out as the last chunk of the
  // 'strl' and is covered by EndChunk(list).
  SerializeSuperIndex(out, s.chunkId, s.super);
  b.EndChunk(list);
}

}  // namespace

size_t MaxHeaderListBytes() {
  // The worst case per stream is the 'strl' list header, strh, a maximum-size strf, a maximum name
  // and a full super index. The trailing 12 + 8 + kDmlhBytes cover the 'odml' list and its 'dmlh'
  // chunk.
  size_t perStream = 12 + (8 + kStreamHeaderBytes) + (8 + size_t(AVIFILE_MAX_FORMAT_SIZE)) +
                     (8 + kAviMaxNameBytes) + SuperIndexBytes(kAviSuperIndexEntries);
  return 12 + (8 + kMainHeaderBytes) + AVIFILE_MAX_STREAMS * perStream + 12 + 8 + kDmlhBytes;
}

void BuildHeaderList(std::vector<uint8_t>& out,
                     const std::vector<std::unique_ptr<AviStreamRecord>>& streams,
                     uint32_t firstRiffVideoFrames) {
  RiffBuilder b(out);
  size_t hdrl = b.BeginList("hdrl");
  MainHeader(b, streams, firstRiffVideoFrames);
  for (const auto& s : streams) StreamList(b, out, *s);

  const AviStreamRecord* video = FirstVideo(streams);
  size_t odml = b.BeginList("odml");
  size_t dmlh = b.BeginChunk("dmlh");
  b.U32(video ? Saturate32(video->length) : 0);
  b.Zeros(kDmlhBytes - 4);
  b.EndChunk(dmlh);
  b.EndChunk(odml);
  b.EndChunk(hdrl);
}

}  // namespace vfw
