// Probes of the standard containers: RIFF AVI, MPEG-2 program stream and
// H.264 in 32-byte blocks.
#include "player/readers/ContainerFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

namespace {

// Bounds on the chunk walks of an AVI header list.
constexpr int kMaxHeaderChunks = 64;
constexpr int kMaxStreamChunks = 16;

uint64_t PaddedChunkEnd(uint64_t chunk, uint32_t size) { return chunk + 8 + size + (size & 1); }

// Walks one "strl" list for its stream header; true when it is a video one.
bool StreamListIsVideo(ProbeSource& s, uint64_t begin, uint64_t end) {
  uint64_t chunk = begin;
  for (int i = 0; i < kMaxStreamChunks && chunk + 8 <= end; ++i) {
    uint8_t h[12];
    if (!s.ReadExact(chunk, h, sizeof(h))) return false;
    if (BytesAre(h, "strh"sv)) return BytesAre(h + 8, "vids"sv);
    chunk = PaddedChunkEnd(chunk, bytes::U32LE(h + 4));
  }
  return false;
}

constexpr size_t kProgramStreamWindow = 128 << 10;

enum class ProgramStreamVideo { kNone, kMpeg4, kH264 };

// The video elementary stream bytes of the packs in the first 128 KiB, from
// the first pack header on.
std::vector<uint8_t> ProgramStreamVideoBytes(ProbeSource& s) {
  const std::vector<uint8_t> w = Window(s, 0, kProgramStreamWindow);
  const size_t n = w.size();
  auto startCodeAt = [&](size_t p) { return p + 4 <= n && w[p] == 0 && w[p + 1] == 0 && w[p + 2] == 1; };
  size_t pos = 0;
  while (pos < n && !(startCodeAt(pos) && w[pos + 3] == 0xBA)) ++pos;
  std::vector<uint8_t> video;
  while (pos + 4 <= n) {
    if (!startCodeAt(pos) || w[pos + 3] < 0xB9) {  // not a system start code: pass one byte
      ++pos;
      continue;
    }
    const uint8_t id = w[pos + 3];
    if (id == 0xBA) {  // pack header and its stuffing
      if (pos + 14 > n) break;
      pos += 14 + (w[pos + 13] & 7);
      continue;
    }
    if (id == 0xB9) {  // program end
      pos += 4;
      continue;
    }
    if (pos + 6 > n) break;
    const size_t end = pos + 6 + bytes::U16BE(&w[pos + 4]);
    if (id >= 0xE0 && id <= 0xEF && pos + 9 <= n) {
      const size_t payload = pos + 9 + w[pos + 8];
      const size_t payloadEnd = std::min(end, n);
      if (payload < payloadEnd)
        video.insert(video.end(), w.begin() + ptrdiff_t(payload), w.begin() + ptrdiff_t(payloadEnd));
    }
    pos = end;
  }
  return video;
}

// Tells the video by its start codes. 00 00 01 B0 and 00 00 01 B6 (MPEG-4
// visual object sequence and picture) never occur in H.264, whose NAL unit
// header has its top bit clear; MPEG-1/2 sequence, extension and group
// headers mark video that neither reader decodes.
ProgramStreamVideo ClassifyProgramStreamVideo(const std::vector<uint8_t>& es) {
  bool h264 = false, mpeg12 = false;
  for (size_t p = 0; p + 4 <= es.size(); ++p) {
    if (es[p] != 0 || es[p + 1] != 0 || es[p + 2] != 1) continue;
    const uint8_t code = es[p + 3];
    if (code == 0xB0 || code == 0xB6) return ProgramStreamVideo::kMpeg4;
    if (code == 0xB3 || code == 0xB5 || code == 0xB8) mpeg12 = true;
    const uint8_t nalType = code & 0x1F;
    if ((code & 0x80) == 0 && (nalType == 1 || nalType == 5 || nalType == 7)) h264 = true;
  }
  return (h264 && !mpeg12) ? ProgramStreamVideo::kH264 : ProgramStreamVideo::kNone;
}

bool IsH264BlockStart(const std::vector<uint8_t>& w, size_t b, bool& parameterSet, bool& slice) {
  uint8_t nal;
  if (b + 5 <= w.size() && w[b] == 0 && w[b + 1] == 0 && w[b + 2] == 0 && w[b + 3] == 1) {
    nal = w[b + 4];
  } else if (b + 4 <= w.size() && w[b] == 0 && w[b + 1] == 0 && w[b + 2] == 1) {
    nal = w[b + 3];
  } else {
    return false;
  }
  parameterSet = nal == 0x27 || nal == 0x28 || nal == 0x67;
  slice = nal == 0x21 || nal == 0x25 || nal == 0x41 || nal == 0x61 || nal == 0x65;
  return true;
}

}  // namespace

bool ProbeFormat36(ProbeSource& s) {
  uint8_t h[28];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h, "RIFF"sv) || !BytesAre(h + 8, "AVI "sv) ||
      !BytesAre(h + 12, "LIST"sv) || !BytesAre(h + 20, "hdrl"sv) || !BytesAre(h + 24, "avih"sv))
    return false;
  const uint64_t listEnd = std::min<uint64_t>(20 + uint64_t(bytes::U32LE(h + 16)), s.Size());
  uint64_t chunk = 24;
  for (int i = 0; i < kMaxHeaderChunks && chunk + 8 <= listEnd; ++i) {
    uint8_t c[12];
    if (!s.ReadExact(chunk, c, sizeof(c))) return false;
    const uint32_t size = bytes::U32LE(c + 4);
    if (BytesAre(c, "LIST"sv) && BytesAre(c + 8, "strl"sv) &&
        StreamListIsVideo(s, chunk + 12, std::min(chunk + 8 + size, listEnd)))
      return true;
    chunk = PaddedChunkEnd(chunk, size);
  }
  return false;
}

bool ProbeFormat37(ProbeSource& s) {
  return ClassifyProgramStreamVideo(ProgramStreamVideoBytes(s)) == ProgramStreamVideo::kMpeg4;
}

bool ProbeFormat48(ProbeSource& s) {
  return ClassifyProgramStreamVideo(ProgramStreamVideoBytes(s)) == ProgramStreamVideo::kH264;
}

bool ProbeFormat54(ProbeSource& s) {
  // NAL units start at 32-byte block boundaries: at least one parameter set
  // and more than ten slices within the first 1 MiB.
  constexpr size_t kWindow = 1 << 20;
  constexpr size_t kBlock = 32;
  constexpr int kMinSlices = 11;
  if (!BytesAre(s, 0, "\x00\x00\x00\x01"sv) && !BytesAre(s, 0, "\x00\x00\x01\x27"sv) &&
      !BytesAre(s, 0, "\x00\x00\x01\x67"sv))
    return false;
  const std::vector<uint8_t> w = Window(s, 0, kWindow);
  int parameterSets = 0, slices = 0;
  for (size_t b = 0; b < w.size(); b += kBlock) {
    bool parameterSet = false, slice = false;
    if (!IsH264BlockStart(w, b, parameterSet, slice)) continue;
    parameterSets += parameterSet;
    slices += slice;
    if (parameterSets > 0 && slices >= kMinSlices) return true;
  }
  return false;
}

}  // namespace quorbel
