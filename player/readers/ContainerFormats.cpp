// The standard containers: RIFF AVI, MPEG-2 program stream (MPEG-4 Part 2 or
// H.264) and H.264 in 32-byte blocks. Per FormatId: the probe and the reader.
// The readers parse only what the index needs; where container headers sit
// between the frame bytes, FixupFrame hands the decoder a plain elementary
// stream.
#include "player/readers/ContainerFormats.h"

#include <algorithm>
#include <cstring>

#include "player/readers/CodecKind.h"
#include "player/readers/ContainerScan.h"
#include "player/readers/DebugText.h"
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


namespace {

using bytes::FourCC;
using bytes::U32LE;
using container::PsItem;
using container::ReadPsItem;
using container::ReadWindow;
using platform::File;

bool ReadExact(File& file, uint64_t offset, uint8_t* buffer, size_t length) {
  return file.ReadAt(offset, buffer, length) == length;
}

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

// RIFF AVI (FormatId 36): frames found through the "idx1" chunk that follows
// the "movi" list.
class AviReader final : public FileReader {
 public:
  explicit AviReader(int32_t portTag) : FileReader(portTag) {}

  // "GAVC" frames: a five-byte marker, a mask byte whose exclusive or hides
  // the first bytes, and 24 bytes of trailer around the H.264 data.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    static constexpr uint8_t kMarker[] = {0xB9, 0xBA, 0xBB, 0xBC, 0xBD};
    constexpr uint32_t kDropped = sizeof(kMarker) + 24;
    constexpr uint32_t kMaskedEnd = 389;
    if (codec_ != FourCC("GAVC") || size < kDropped || std::memcmp(buffer, kMarker, sizeof(kMarker)) != 0) return;
    if (const uint8_t mask = buffer[5]) {
      const uint32_t end = std::min(size - 5, kMaskedEnd);
      for (uint32_t i = 5; i < end; ++i) buffer[i] ^= mask;
    }
    std::memmove(buffer, buffer + sizeof(kMarker), size - sizeof(kMarker));
    size -= kDropped;
  }

  // "GAVC" recorders store their pictures bottom-up: each plane is turned
  // upside down.
  void DrawTimestamp(uint8_t* picture, int32_t width, int32_t height, int32_t format) override {
    if (codec_ != FourCC("GAVC") || width <= 0 || height <= 0) return;
    const size_t w = size_t(width), h = size_t(height);
    FlipRows(picture, w, h);
    if (format != 0 && format != 1) return;  // planar 4:2:0 only: the chroma planes follow
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    FlipRows(picture + w * h, cw, ch);
    FlipRows(picture + w * h + cw * ch, cw, ch);
  }

 protected:
  bool ParseHeader(File& file) override {
    {
      FileProbeSource source(file);
      if (!ProbeFormat36(source)) return RejectHeader("not a RIFF AVI file with a video stream");
    }
    const uint64_t fileSize = file.Size();
    uint8_t h[12];
    if (!ReadExact(file, 12, h, sizeof h)) return RejectHeader("header list cut off");
    if (!ParseHeaderList(file, std::min<uint64_t>(20 + uint64_t(U32LE(h + 4)), fileSize)))
      return RejectHeader("no video stream header and format");
    if (!FindMoviAndIndex(file, fileSize)) return RejectHeader("no \"movi\" list followed by an \"idx1\" chunk");
    codec_ = handler_ != 0 ? handler_ : compression_;
    codecKind_ = CodecKindFor(codec_);
    if (codecKind_ < 0) return RejectHeader("video codec code not supported");
    // A rate of 0 would divide by zero; such a stream gets the usual 40 ms.
    frameMs_ = rate_ != 0 ? uint32_t(uint64_t(scale_) * 1000 / rate_) : 40;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    const uint64_t begin = idx1_ + 8;
    const uint64_t end = std::min(begin + idx1Size_, fileSize);
    const bool gavc = codec_ == FourCC("GAVC"), zpav = codec_ == FourCC("ZPAV");
    ReadWindow window(file, fileSize);
    bool keySeen = false;
    uint32_t indexed = 0;
    for (uint64_t pos = begin; pos + 16 <= end; pos += 16) {
      size_t available = 0;
      const uint8_t* e = window.At(pos, available);
      if (!e || available < 16) return;
      const uint32_t id = U32LE(e);
      const bool stream1 = id == FourCC("01db") || id == FourCC("01dc");
      const bool keyChunk = id == FourCC("00db") || id == FourCC("01db");
      if (!(keyChunk || id == FourCC("00dc") || id == FourCC("01dc")) || (gavc && stream1)) continue;
      const bool key = zpav ? keyChunk : (U32LE(e + 4) & 0x10) != 0;
      const uint64_t offset = moviList_ + U32LE(e + 8) + 16;
      const uint32_t size = U32LE(e + 12);
      // Empty entries mark dropped frames; entries past the end of the file
      // point at nothing. Neither has a picture.
      if (size == 0 || offset + size > fileSize) continue;
      if (!key && !keySeen) continue;  // before the first key frame: not indexed, no time
      keySeen = true;
      if (!AddOwnClockEntry(offset, size, indexed * frameMs_, !key)) return;
      ++indexed;
    }
  }

 private:
  static int32_t CodecKindFor(uint32_t code) {
    struct Code {
      uint32_t fourcc;
      int32_t kind;
    };
    static constexpr Code kCodes[] = {
        {FourCC("MP42"), kCodecMsMpeg4V2}, {FourCC("H264"), kCodecH264},      {FourCC("X264"), kCodecH264},
        {FourCC("x264"), kCodecH264},      {FourCC("GAVC"), kCodecH264},      {FourCC("N264"), kCodecMpeg4Xvid},
        {FourCC("XVID"), kCodecMpeg4Xvid}, {FourCC("ZPAV"), kCodecMpeg4Xvid}, {FourCC("DIVX"), kCodecMpeg4Xvid},
        {FourCC("divx"), kCodecMpeg4Xvid}, {FourCC("FMP4"), kCodecMpeg4},
    };
    for (const Code& c : kCodes)
      if (c.fourcc == code) return c.kind;
    return -1;
  }

  static void FlipRows(uint8_t* plane, size_t rowBytes, size_t rows) {
    for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(plane + top * rowBytes, plane + (top + 1) * rowBytes, plane + bottom * rowBytes);
  }

  static uint64_t PaddedEnd(uint64_t chunk, uint32_t size) { return chunk + 8 + size + (size & 1); }

  // The first video stream's "strh" and "strf" in the "hdrl" list.
  bool ParseHeaderList(File& file, uint64_t listEnd) {
    uint64_t chunk = 24;
    for (int i = 0; i < kMaxHeaderChunks && chunk + 12 <= listEnd; ++i) {
      uint8_t c[12];
      if (!ReadExact(file, chunk, c, sizeof c)) return false;
      const uint32_t size = U32LE(c + 4);
      if (BytesAre(c, "LIST"sv) && BytesAre(c + 8, "strl"sv) &&
          ParseStreamList(file, chunk + 12, std::min(chunk + 8 + size, listEnd)))
        return true;
      chunk = PaddedEnd(chunk, size);
    }
    return false;
  }

  // True when the list is a video stream's with its format.
  bool ParseStreamList(File& file, uint64_t begin, uint64_t end) {
    bool video = false;
    uint64_t chunk = begin;
    for (int i = 0; i < kMaxStreamChunks && chunk + 8 <= end; ++i) {
      uint8_t c[8 + 28];
      if (!ReadExact(file, chunk, c, 8)) return false;
      const uint32_t size = U32LE(c + 4);
      if (BytesAre(c, "strh"sv)) {
        if (size < 28 || chunk + 8 + 28 > end || !ReadExact(file, chunk, c, sizeof c) || !BytesAre(c + 8, "vids"sv))
          return false;
        handler_ = U32LE(c + 12);
        scale_ = U32LE(c + 28);
        rate_ = U32LE(c + 32);
        video = true;
      } else if (video && BytesAre(c, "strf"sv)) {
        // BITMAPINFOHEADER: size, width, height, planes and bit count, compression.
        uint8_t f[20];
        if (size < sizeof f || chunk + 8 + sizeof f > end || !ReadExact(file, chunk + 8, f, sizeof f)) return false;
        width_ = int32_t(U32LE(f + 4));
        const int32_t height = int32_t(U32LE(f + 8));
        height_ = height < 0 ? -height : height;  // negative: rows stored top-down
        compression_ = U32LE(f + 16);
        return true;
      }
      chunk = PaddedEnd(chunk, size);
    }
    return false;
  }

  // The "LIST" "movi" header among the top-level chunks and the "idx1"
  // chunk right after the list.
  bool FindMoviAndIndex(File& file, uint64_t fileSize) {
    constexpr int kMaxTopChunks = 1024;
    uint64_t chunk = 12;
    for (int i = 0; i < kMaxTopChunks && chunk + 12 <= fileSize; ++i) {
      uint8_t c[12];
      if (!ReadExact(file, chunk, c, sizeof c)) return false;
      const uint32_t size = U32LE(c + 4);
      if (BytesAre(c, "LIST"sv) && BytesAre(c + 8, "movi"sv)) {
        uint8_t idx[8];
        const uint64_t after = PaddedEnd(chunk, size);
        if (!ReadExact(file, after, idx, sizeof idx) || !BytesAre(idx, "idx1"sv)) return false;
        moviList_ = chunk;
        idx1_ = after;
        idx1Size_ = U32LE(idx + 4);
        return true;
      }
      chunk = PaddedEnd(chunk, size);
    }
    return false;
  }

  uint64_t moviList_ = 0;  // offset of the "LIST" header of "movi"
  uint64_t idx1_ = 0;
  uint32_t idx1Size_ = 0;
  uint32_t handler_ = 0, compression_ = 0, codec_ = 0;
  uint32_t scale_ = 0, rate_ = 0, frameMs_ = 40;
};

// MPEG-2 program streams (FormatIds 37 and 48): the scan starts at the first
// pack header in the first 128 KiB.
class ProgramStreamReader : public FileReader {
 protected:
  ProgramStreamReader(int32_t portTag, bool (*probe)(ProbeSource&)) : FileReader(portTag), probe_(probe) {}

  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!probe_(source)) return RejectHeader("no program stream with this reader's video in the first 128 KiB");
    const std::vector<uint8_t> w = Window(source, 0, kProgramStreamWindow);
    for (size_t p = 0; p + 4 <= w.size(); ++p) {
      if (container::IsStartCode(&w[p]) && w[p + 3] == 0xBA) {
        firstPack_ = p;
        return true;
      }
    }
    return RejectHeader("no pack header in the first 128 KiB");
  }

  uint64_t firstPack_ = 0;

 private:
  bool (*probe_)(ProbeSource&);
};

// FormatId 48: H.264, one frame per pack with video. A frame runs from its
// pack header to the next pack that carries video (packs of other streams in
// between belong to it), the last one to the end of the file.
class Format48Reader final : public ProgramStreamReader {
 public:
  explicit Format48Reader(int32_t portTag) : ProgramStreamReader(portTag, &ProbeFormat48) {}

  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    uint32_t packets = 0;
    size = container::CollectVideoPayloads(buffer, size, false, packets);
    DebugText("A64 Packet Length = %d pes_count = %d\n", int(size), int(packets));
  }

 protected:
  bool ParseHeader(File& file) override {
    if (!ProgramStreamReader::ParseHeader(file)) return false;
    codecKind_ = kCodecH264;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ReadWindow window(file, fileSize);
    uint64_t pos = firstPack_, packStart = firstPack_, frameStart = 0, junkStart = 0;
    // The first frame counts as a key frame unless its NAL unit header says
    // otherwise (a stream may begin with an SEI unit before its parameter sets).
    bool frameOpen = false, frameKey = true, packHasVideo = false, inJunk = false;
    for (;;) {
      size_t available = 0;
      const uint8_t* p = window.At(pos, available);
      if (!p) break;
      const PsItem item = ReadPsItem(p, available);
      if (item.kind == PsItem::kCutOff) break;
      if (item.kind == PsItem::kNoItem) {  // passed over up to the next start code
        if (!inJunk) junkStart = pos;
        inJunk = true;
        pos += NextStartCode(p, available);
        continue;
      }
      if (inJunk) NoteSkipped(junkStart, pos - junkStart);
      inJunk = false;
      if (item.kind == PsItem::kPack) {
        packStart = pos;
        packHasVideo = false;
      } else if (item.kind == PsItem::kVideo && !packHasVideo) {
        packHasVideo = true;
        if (frameOpen && !AddIndexEntry(frameStart, uint32_t(packStart - frameStart), 0, !frameKey)) return;
        frameOpen = true;
        frameStart = packStart;
        // The NAL unit header after a four-byte start code; other values
        // (a continued frame) keep the kind of the frame before.
        const uint64_t kindAt = item.payloadOffset + 4;
        if (kindAt < item.length && kindAt < available) {
          if (p[kindAt] == 0x67) frameKey = true;
          if (p[kindAt] == 0x41) frameKey = false;
        }
      }
      pos += item.length;
    }
    if (frameOpen && fileSize > frameStart) AddIndexEntry(frameStart, uint32_t(fileSize - frameStart), 0, !frameKey);
  }

 private:
  // Bytes from p to the next 00 00 01 (at least 1).
  static size_t NextStartCode(const uint8_t* p, size_t available) {
    for (size_t i = 1; i + 3 <= available; ++i)
      if (container::IsStartCode(p + i)) return i;
    return available > 3 ? available - 2 : 1;
  }
};

// Finds MPEG-4 pictures in the video payloads, fed in stream order with their
// file offsets. A picture starts at its 00 00 01 B6, or at the first video
// object or video object layer start code (00 00 01 00..1F) since the
// previous picture.
class PictureFinder {
 public:
  // Called with the picture's start and whether it is intra coded; false
  // stops the scan.
  template <typename OnPicture>
  bool Feed(const uint8_t* data, size_t n, uint64_t fileOffset, OnPicture&& onPicture) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = data[i];
      if (await_ == kCode) {
        await_ = kNothing;
        if (b <= 0x1F && !haveHeader_) {
          haveHeader_ = true;
          headerStart_ = codeStart_;
        } else if (b == 0xB6) {
          await_ = kCodingType;
          pictureStart_ = haveHeader_ ? headerStart_ : codeStart_;
          haveHeader_ = false;
        }
      } else if (await_ == kCodingType) {
        await_ = kNothing;
        if (!onPicture(pictureStart_, (b >> 6) == 0)) return false;  // vop_coding_type 0: intra
      }
      if (b == 0) {
        zeroBefore_ = zeroAt_;
        zeroAt_ = fileOffset + i;
        ++zeros_;
      } else {
        if (b == 1 && zeros_ >= 2) {
          await_ = kCode;
          codeStart_ = zeroBefore_;
        }
        zeros_ = 0;
      }
    }
    return true;
  }

 private:
  enum Await { kNothing, kCode, kCodingType };
  Await await_ = kNothing;
  uint32_t zeros_ = 0;
  uint64_t zeroAt_ = 0, zeroBefore_ = 0;  // offsets of the last two zero bytes
  uint64_t codeStart_ = 0, headerStart_ = 0, pictureStart_ = 0;
  bool haveHeader_ = false;
};

// FormatId 37: MPEG-4 Part 2, frames found by their picture start codes in
// the video payloads; a frame runs to the next picture's start, the last one
// to the end of the file.
class Format37Reader final : public ProgramStreamReader {
 public:
  explicit Format37Reader(int32_t portTag) : ProgramStreamReader(portTag, &ProbeFormat37) {}

  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    uint32_t packets = 0;
    size = container::CollectVideoPayloads(buffer, size, true, packets);
  }

 protected:
  bool ParseHeader(File& file) override {
    if (!ProgramStreamReader::ParseHeader(file)) return false;
    codecKind_ = kCodecMpeg4;
    width_ = 352;
    height_ = 288;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    // Where an item is expected and none starts, the scan moves on by 32
    // bytes; the fourth miss in a row ends it.
    constexpr int kMaxMisses = 4;
    ReadWindow window(file, fileSize);
    PictureFinder finder;
    uint64_t frameStart = 0;
    bool frameOpen = false, frameKey = false;
    auto onPicture = [&](uint64_t start, bool key) {
      if (frameOpen && start > frameStart && !AddIndexEntry(frameStart, uint32_t(start - frameStart), 0, !frameKey))
        return false;
      frameOpen = true;
      frameStart = start;
      frameKey = key;
      return true;
    };
    uint64_t pos = firstPack_, junkStart = 0;
    int misses = 0;
    for (;;) {
      size_t available = 0;
      const uint8_t* p = window.At(pos, available);
      if (!p) break;
      const PsItem item = ReadPsItem(p, available);
      if (item.kind == PsItem::kCutOff) break;
      if (item.kind == PsItem::kNoItem) {
        if (misses == 0) junkStart = pos;
        if (++misses == kMaxMisses) break;
        pos += container::kJunkStep;
        continue;
      }
      if (misses > 0) NoteSkipped(junkStart, pos - junkStart);  // junk at the end of the file is not damage
      misses = 0;
      if (item.kind == PsItem::kVideo) {
        const uint64_t end = std::min(pos + item.length, fileSize);
        for (uint64_t q = pos + item.payloadOffset; q < end;) {
          const uint8_t* data = window.At(q, available);
          if (!data) break;
          const size_t n = size_t(std::min<uint64_t>(available, end - q));
          if (!finder.Feed(data, n, q, onPicture)) return;
          q += n;
        }
      }
      pos += item.length;
    }
    if (frameOpen && fileSize > frameStart) AddIndexEntry(frameStart, uint32_t(fileSize - frameStart), 0, !frameKey);
  }
};

// FormatId 54: H.264 NAL units starting at 32-byte block boundaries. A frame
// starts at a parameter set or a non-IDR slice behind a four-byte start code
// and runs to the next such block; the frame still open at the end of the
// file is not indexed.
class Format54Reader final : public FileReader {
 public:
  explicit Format54Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat54(source)) return RejectHeader("no H.264 parameter set and slices on 32-byte blocks");
    codecKind_ = kCodecH264;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    constexpr uint64_t kBlock = 32;
    ReadWindow window(file, fileSize);
    uint64_t frameStart = 0;
    uint8_t frameKind = 0;
    bool frameOpen = false;
    for (uint64_t pos = 0; pos + 4 <= fileSize; pos += kBlock) {
      size_t available = 0;
      const uint8_t* p = window.At(pos, available);
      if (!p || available < 4) return;
      uint8_t kind = 0;
      if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        if (available < 5) return;
        kind = p[4];
        // IDR slices and picture parameter sets belong to the frame their
        // sequence parameter set began.
        if (kind == 0x25 || kind == 0x28 || kind == 0x65 || kind == 0x68) continue;
      } else if (container::IsStartCode(p) && (p[3] == 0x27 || p[3] == 0x67)) {
        kind = p[3];
      } else {
        continue;
      }
      if (frameOpen) {
        const bool key = frameKind == 0x27 || frameKind == 0x67;
        if (!AddIndexEntry(frameStart, uint32_t(pos - frameStart), 0, !key)) return;
      }
      frameOpen = true;
      frameStart = pos;
      frameKind = kind;
    }
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat36Reader(int32_t portTag) { return Make<AviReader>(portTag); }
std::unique_ptr<FileReader> NewFormat37Reader(int32_t portTag) { return Make<Format37Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat48Reader(int32_t portTag) { return Make<Format48Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat54Reader(int32_t portTag) { return Make<Format54Reader>(portTag); }

}  // namespace quorbel
