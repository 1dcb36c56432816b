// Probes and readers of the layouts decoded by makers' decoder libraries.
// Six of them are chains of headers, each saying where its frame lies and
// where the next header is: they share MakerChainReader's scan. FormatId 43
// spreads a frame over packets and has a scan of its own.
#include "player/readers/MakerDecoderFormats.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16LE;
using bytes::U32LE;
using fixedheader::FrameStep;
using fixedheader::ScanCursor;
using platform::File;

namespace {

// Headers examined after the first frame when looking for one that states
// the picture size.
constexpr int kSizeHeadersExamined = 21;

bool IsMakerFrameMarker(const uint8_t* p, bool withNotVideo) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0x0E || p[3] == 0x0B || (withNotVideo && p[3] == 0x0D));
}

bool ReadExact(File& file, uint64_t offset, uint8_t* buffer, size_t length) {
  return file.ReadAt(offset, buffer, length) == length;
}

// The HH5KDecoder library's number for a picture size; other sizes keep
// `code` as it is.
int32_t ResolutionCodeFor(int32_t width, int32_t height, int32_t code) {
  if (width == 704 && height == 576) return kResolutionD1;
  if (width == 352 && height == 288) return kResolutionCif;
  return code;
}

// Size-0 entries that follow every delta frame of the layouts read by the
// DycHikSingleThreadDecode library.
constexpr int kFillersPerDelta = 2;

}  // namespace

bool ProbeFormat20(ProbeSource& s) {
  if (!BytesAre(s, 0, "\x00\x00\x01\xF0"sv)) return Rejected("no 00 00 01 F0 at 0");
  if (!BytesAre(s, 4, "TCFF"sv)) return Rejected("no \"TCFF\" at 4");
  if (!BytesAre(s, 35, "HBGKBMWH"sv) && !BytesAre(s, 35, "4HKH"sv))
    return Rejected("neither \"HBGKBMWH\" nor \"4HKH\" at 35");
  return true;
}

bool ProbeFormat25(ProbeSource& s) {
  // The frame header right after the 16-byte file header.
  uint8_t m[4];
  if (!BytesAre(s, 0, "HHDV"sv)) return Rejected("no \"HHDV\" at 0");
  if (!s.ReadExact(16, m, 4) || !IsMakerFrameMarker(m, true)) return Rejected("no frame marker at 16");
  return true;
}

bool ProbeFormat35(ProbeSource& s) {
  if (!BytesAre(s, 189, "XFHK"sv)) return Rejected("no \"XFHK\" at 189");
  if (!BytesAre(s, 214, "4HKH"sv)) return Rejected("no \"4HKH\" at 214");
  return true;
}

bool ProbeFormat43(ProbeSource& s) { return BytesAre(s, 0, "KAERH.264"sv) || Rejected("no \"KAERH.264\" at 0"); }

bool ProbeFormat49(ProbeSource& s) {
  // 24-byte headers chained by the payload size at 20; one of the headers
  // after the first states a picture size.
  constexpr uint32_t kMarker = 0xA0A46801;
  uint8_t h[24];
  if (!s.ReadExact(0, h, sizeof(h)) || bytes::U32LE(h) != kMarker) return Rejected("no 0xA0A46801 at 0");
  uint64_t offset = sizeof(h) + uint64_t(bytes::U32LE(h + 20));
  for (int i = 0; i < kSizeHeadersExamined; ++i) {
    if (!s.ReadExact(offset, h, sizeof(h))) break;
    if (bytes::U32LE(h) == kMarker && bytes::U16LE(h + 4) != 0 && bytes::U16LE(h + 6) != 0) return true;
    offset += sizeof(h) + uint64_t(bytes::U32LE(h + 20));
  }
  return Rejected("no header with a picture size after the first");
}

bool ProbeFormat50(ProbeSource& s) {
  // 32-byte headers chained by the payload size at 4; one of the headers
  // after the first is a video header with a picture size.
  constexpr std::string_view kMarker = "\x00\x00\x01\x68"sv;
  uint8_t h[32];
  if (!s.ReadExact(0, h, sizeof(h)) || !BytesAre(h + 12, kMarker)) return Rejected("no 00 00 01 68 at 12");
  uint64_t offset = sizeof(h) + uint64_t(bytes::U16LE(h + 4));
  for (int i = 0; i < kSizeHeadersExamined; ++i) {
    if (!s.ReadExact(offset, h, sizeof(h))) break;
    if (BytesAre(h + 12, kMarker) && bytes::U16LE(h) != 0 && bytes::U16LE(h + 2) != 0 && bytes::U16LE(h + 16) == 0x0102)
      return true;
    offset += sizeof(h) + uint64_t(bytes::U16LE(h + 4));
  }
  return Rejected("no video header with a picture size after the first");
}

bool ProbeFormat51(ProbeSource& s) {
  // The maker frame header inside the first 36-byte frame header (at 99).
  uint8_t m[4];
  if (!s.ReadExact(123, m, 4) || !IsMakerFrameMarker(m, false)) return Rejected("no key or delta marker at 123");
  return true;
}

namespace {

// A frame of size bytes at offset, the next header at next; time in
// milliseconds, 0 where the layout has none (the synthetic
// clock runs then). The scan refuses frames without bytes.
FrameStep Frame(bool key, uint64_t offset, uint64_t size, uint64_t next, uint32_t time = 0) {
  FrameStep s;
  s.kind = key ? FrameStep::kKey : FrameStep::kDelta;
  s.frameOffset = offset;
  s.frameSize = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
  s.recordEnd = std::max(offset + size, next);
  s.next = next;
  s.time = time;
  return s;
}
FrameStep Skip(uint64_t pos, uint64_t next) {
  FrameStep s;
  s.kind = FrameStep::kSkip;
  s.frameOffset = pos;
  s.frameSize = uint32_t(std::min<uint64_t>(next - pos, UINT32_MAX));
  s.recordEnd = next;
  s.next = next;
  return s;
}
// Base of the six chain readers: the shared header-chain scan from the first
// header, which searches past a damaged header for the next good one (its
// time, where the layout has one, following on from the last good frame's).
// ParseHeader starts with the format's probe.
class MakerChainReader : public fixedheader::FixedHeaderReader {
 public:
  explicit MakerChainReader(int32_t portTag) : FixedHeaderReader(portTag, true, 1, true) {}

 protected:
  bool FirstHeader(File&, uint64_t, uint64_t& offset) final {
    offset = firstHeader_;
    return true;
  }

  bool IndexFrame(const FrameStep& step) final {
    const bool delta = step.kind == FrameStep::kDelta;
    if (!AddIndexEntry(step.frameOffset, step.frameSize, uint32_t(step.time), delta)) return false;
    // The fillers go in right behind their frame, whatever a stop request
    // says, so a delta frame never stands without them.
    const uint64_t end = step.frameOffset + step.frameSize;
    bool go = true;
    for (int i = 0; delta && fillersAfterDelta_ && i < kFillersPerDelta; ++i) go = AddIndexEntry(end, 0, 0, true) && go;
    return go;
  }

  bool PassesProbe(File& file, bool (*probe)(ProbeSource&)) {
    FileProbeSource source(file);
    return probe(source) || RejectHeader(LastRejection());
  }

  uint64_t firstHeader_ = 0;
  bool fillersAfterDelta_ = false;
};

// Readers that hand the HH5KDecoder library its resolution code.
class ResolutionCodeReader : public MakerChainReader {
 public:
  using MakerChainReader::MakerChainReader;
  const uint8_t* DecoderConfig(int32_t& length) override {
    length = sizeof(resolutionCode_);
    bytes::PutU32LE(config_, uint32_t(resolutionCode_));
    return config_;
  }

 protected:
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    resolutionCode_ = ResolutionCodeFor(width, height, resolutionCode_);
  }
  int32_t resolutionCode_ = kResolutionD1;

 private:
  uint8_t config_[4] = {};
};

// The maker frame form rebuilt in front of a bare payload (FormatIds 49, 50).
void RebuildMakerFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry) {
  if (size_t(size) + kMakerFrameHeaderSize > capacity) return;
  std::memmove(buffer + kMakerFrameHeaderSize, buffer, size);
  buffer[0] = 0;
  buffer[1] = 0;
  buffer[2] = 1;
  buffer[3] = entry.framesSinceKey == 0 ? 0x0E : 0x0B;
  bytes::PutU32LE(buffer + 4, size);
  bytes::PutU32LE(buffer + 8, 0);
  size += kMakerFrameHeaderSize;
}

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

// FormatId 20: a 640-byte "TCFF" header naming the decoder, then packets with
// a 15-byte header and a 20-bit big-endian length.
class Format20Reader final : public MakerChainReader {
 public:
  using MakerChainReader::MakerChainReader;

 protected:
  static constexpr uint64_t kFileHeader = 640;
  static constexpr uint32_t kPacketHeader = 15;
  static constexpr uint32_t kExtension = 8;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat20)) return false;
    uint8_t h[kFileHeader];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    const bool hik = BytesAre(h + 35, "4HKH"sv);
    codecKind_ = hik ? kCodecDycHik : kCodecHbPlaySdk;
    fillersAfterDelta_ = hik;
    width_ = 352;
    height_ = 288;
    firstHeader_ = kFileHeader;
    return true;
  }
  // Packets begin with a start code prefix (00 00 01): the length field alone
  // cannot tell a packet from damage.
  size_t RepeatedPrefix() const override { return 3; }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kPacketHeader);
    if (!h) return FrameStep{};
    const uint32_t length = (uint32_t(h[4]) << 12) | (uint32_t(h[5]) << 4) | (h[6] >> 4);
    const uint8_t kind = h[7];
    if (length < kExtension) return FrameStep::Bad();
    const uint64_t next = pos + kPacketHeader + (length - kExtension);
    if (kind < 4 || kind > 15) return Skip(pos, next);
    // The first 8 data bytes extend the header.
    if (length < 2 * kExtension) return FrameStep::Bad();
    return Frame(kind <= 7, pos + kPacketHeader + kExtension, length - 2 * kExtension, next);
  }
};

// FormatId 25: "HHDV" header, then 44-byte H.264 frame headers (long
// variant) or the maker frame form (short variant).
class Format25Reader final : public ResolutionCodeReader {
 public:
  using ResolutionCodeReader::ResolutionCodeReader;

 protected:
  static constexpr uint64_t kFileHeader = 16;
  static constexpr uint64_t kMarkerSearch = 256 * 1024;
  static constexpr uint32_t kLongHeader = 44;
  static constexpr int kNotVideoHeadersPassed = 20;
  static constexpr int32_t kLongVariant = 0x20, kShortVariant = 0x10;

  bool ParseHeader(File& file) override {
    resolutionCode_ = kResolutionD1;
    if (!PassesProbe(file, &ProbeFormat25)) return false;
    uint8_t h[kFileHeader];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    if (U32LE(h + 8) != 0 || U32LE(h + 12) != 0) return RejectHeader("uint32 at 8 or 12 is not 0");
    firstHeader_ = FirstFrameHeader(file);
    uint8_t f[kLongHeader];
    if (ReadExact(file, firstHeader_, f, sizeof f) && U32LE(f + 12) == 0x06070809 && U32LE(f + 40) == 0x0A0B0C0D) {
      variant_ = kLongVariant;
      codecKind_ = kCodecH264;
      frameBufferSize_ = 0x50000;
      // The first header of a frame states the picture size.
      uint64_t pos = firstHeader_;
      for (int i = 0; i <= kNotVideoHeadersPassed && ReadExact(file, pos, f, sizeof f); ++i) {
        if (!IsMakerFrameMarker(f, true)) break;
        if (f[3] != 0x0D) {
          SetSize(U16LE(f + 22), U16LE(f + 24));
          break;
        }
        pos += 12 + uint64_t(U32LE(f + 4));
      }
    } else {
      variant_ = kShortVariant;
      codecKind_ = kCodecHh5kDecoder;
      const uint8_t code = h[4];
      if (code == kResolutionD1) SetSize(704, 576);
      if (code == kResolutionCif) SetSize(352, 288);
    }
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    if (variant_ == kLongVariant) {
      const uint8_t* h = cursor.Peek(pos, kLongHeader);
      if (!h) return FrameStep{};
      const uint32_t length = U32LE(h + 4);  // counted from byte 12
      if (!IsMakerFrameMarker(h, true) || length < kLongHeader - 12) return FrameStep::Bad();
      const uint64_t next = pos + 12 + uint64_t(length);
      if (h[3] == 0x0D) return Skip(pos, next);
      return Frame(h[3] == 0x0E, pos + kLongHeader, length - (kLongHeader - 12), next, U32LE(h + 36));
    }
    const uint8_t* h = cursor.Peek(pos, kMakerFrameHeaderSize);
    if (!h) return FrameStep{};
    if (!IsMakerFrameMarker(h, true)) return FrameStep::Bad();
    const uint64_t next = pos + kMakerFrameHeaderSize + uint64_t(U32LE(h + 4));
    if (h[3] == 0x0D) return Skip(pos, next);
    // The decoder takes the maker header with the payload.
    return Frame(h[3] == 0x0E, pos, next - pos, next);
  }

 private:
  // The first frame marker in the 256 KiB after the file header, or 16.
  uint64_t FirstFrameHeader(File& file) {
    std::vector<uint8_t> w(kMarkerSearch + 3);
    w.resize(file.ReadAt(kFileHeader, w.data(), w.size()));
    for (size_t i = 0; i + 4 <= w.size() && i < kMarkerSearch; ++i)
      if (IsMakerFrameMarker(&w[i], true)) return kFileHeader + i;
    return kFileHeader;
  }
};

// FormatId 35: "XFHK" header, 10-byte frame headers.
class Format35Reader final : public MakerChainReader {
 public:
  using MakerChainReader::MakerChainReader;

 protected:
  static constexpr uint32_t kFileHeader = 310;
  static constexpr uint32_t kFrameHeader = 10;

  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat35)) return false;
    uint8_t h[kFileHeader];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    codecKind_ = kCodecDycHik;
    fillersAfterDelta_ = true;
    width_ = U16LE(h + 242);
    height_ = U16LE(h + 244);
    firstHeader_ = U32LE(h + 306);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFrameHeader);
    if (!h) return FrameStep{};
    const uint32_t length = U32LE(h + 1);  // header included
    if (length < kFrameHeader) return FrameStep::Bad();
    const uint64_t next = pos + length;
    if (h[5] != 0x0A && h[5] != 0x0C) return Skip(pos, next);
    return Frame(h[5] == 0x0A, pos + kFrameHeader, length - kFrameHeader, next);
  }
};

// FormatId 49: 24-byte headers marked 0xA0A46801 with bare payloads.
class Format49Reader final : public ResolutionCodeReader {
 public:
  using ResolutionCodeReader::ResolutionCodeReader;
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry) override {
    RebuildMakerFrame(buffer, size, capacity, entry);
  }

 protected:
  static constexpr uint32_t kMarker = 0xA0A46801;
  static constexpr uint32_t kHeader = 24;

  bool ParseHeader(File& file) override {
    resolutionCode_ = kResolutionD1;
    if (!PassesProbe(file, &ProbeFormat49)) return false;
    // The first frame's header never states the size; a later one does.
    uint8_t h[kHeader];
    uint64_t pos = 0;
    for (int i = 0; i <= kSizeHeadersExamined && ReadExact(file, pos, h, sizeof h); ++i) {
      if (i > 0 && U32LE(h) == kMarker && U16LE(h + 4) != 0 && U16LE(h + 6) != 0) {
        SetSize(U16LE(h + 4), U16LE(h + 6));
        break;
      }
      pos += kHeader + uint64_t(U32LE(h + 20));
    }
    codecKind_ = kCodecHh5kDecoder;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kHeader);
    if (!h) return FrameStep{};
    if (U32LE(h) != kMarker) return FrameStep::Bad();
    const uint64_t next = pos + kHeader + uint64_t(U32LE(h + 20));
    const uint32_t kind = U32LE(h + 8);
    if (kind != 0 && kind != 0x100) return Skip(pos, next);
    return Frame(kind == 0, pos + kHeader, U32LE(h + 20), next, U32LE(h + 12));
  }
};

// FormatId 50: 32-byte headers with 00 00 01 68 at 12 and bare payloads.
class Format50Reader final : public ResolutionCodeReader {
 public:
  using ResolutionCodeReader::ResolutionCodeReader;
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry) override {
    RebuildMakerFrame(buffer, size, capacity, entry);
  }

 protected:
  static constexpr uint32_t kHeader = 32;

  static bool Marked(const uint8_t* h) { return BytesAre(h + 12, "\x00\x00\x01\x68"sv); }

  bool ParseHeader(File& file) override {
    resolutionCode_ = kResolutionD1;
    if (!PassesProbe(file, &ProbeFormat50)) return false;
    uint8_t h[kHeader];
    uint64_t pos = 0;
    for (int i = 0; i <= kSizeHeadersExamined && ReadExact(file, pos, h, sizeof h); ++i) {
      if (i > 0 && Marked(h) && U16LE(h) != 0 && U16LE(h + 2) != 0 && U16LE(h + 16) == 0x0102) {
        SetSize(U16LE(h), U16LE(h + 2));
        break;
      }
      pos += kHeader + uint64_t(U16LE(h + 4));
    }
    codecKind_ = kCodecHh5kDecoder;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kHeader);
    if (!h) return FrameStep{};
    if (!Marked(h)) return FrameStep::Bad();
    const uint64_t next = pos + kHeader + U16LE(h + 4);
    if (h[7] != 7 && h[7] != 23) return Skip(pos, next);
    return Frame(h[7] == 7, pos + kHeader, U16LE(h + 4), next, U32LE(h + 8));
  }
};

// FormatId 51: a 99-byte file header, then 36-byte headers that end with the
// maker frame form.
class Format51Reader final : public ResolutionCodeReader {
 public:
  using ResolutionCodeReader::ResolutionCodeReader;

 protected:
  static constexpr uint32_t kFileHeader = 99;
  static constexpr uint32_t kHeader = 36;
  static constexpr uint32_t kMakerPart = 24;  // where the maker frame form starts

  bool ParseHeader(File& file) override {
    resolutionCode_ = kResolutionD1;
    if (!PassesProbe(file, &ProbeFormat51)) return false;
    uint8_t h[kHeader];
    if (!ReadExact(file, kFileHeader, h, sizeof h)) return RejectHeader("first frame header cut off");
    SetSize(U16LE(h), U16LE(h + 2));
    codecKind_ = kCodecHh5kDecoder;
    firstHeader_ = kFileHeader;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kHeader);
    if (!h) return FrameStep{};
    if (h[kMakerPart] != 0 || h[kMakerPart + 1] != 0 || h[kMakerPart + 2] != 1) return FrameStep::Bad();
    const uint64_t next = pos + kHeader + uint64_t(U32LE(h + 28));
    const uint8_t marker = h[kMakerPart + 3];
    if (marker != 0x0E && marker != 0x0B) return Skip(pos, next);
    return Frame(marker == 0x0E, pos + kMakerPart, next - (pos + kMakerPart), next, U32LE(h + 16));
  }
};

// FormatId 43: "KAERH.264", then 12-byte packet headers; a frame is a run of
// video packets with one frame number.
class Format43Reader final : public FileReader {
 public:
  using FileReader::FileReader;

  // Drops the packet headers: the payloads close up behind each other.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    uint32_t in = 0, out = 0;
    while (size - in >= kPacketHeader) {
      const uint32_t length = U16LE(buffer + in + 10);
      if (length > size - in - kPacketHeader) break;
      std::memmove(buffer + out, buffer + in + kPacketHeader, length);
      out += length;
      in += kPacketHeader + length;
    }
    size = out;
  }

 protected:
  static constexpr uint32_t kFileHeader = 9;
  static constexpr uint32_t kPacketHeader = 12;
  static constexpr uint32_t kFrameStepMs = 80;

  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat43(source)) return RejectHeader(LastRejection());
    codecKind_ = kCodecHi264;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    bool open = false, keySeen = false;
    uint16_t number = 0;
    uint8_t kindByte = 0;
    uint64_t start = 0;
    uint32_t indexed = 0;
    // Indexes the open frame, which ends at end; false: stop scanning.
    auto close = [&](uint64_t end) {
      open = false;
      const bool key = kindByte == 0x67;
      if (!key && kindByte != 0x61) return true;
      keySeen = keySeen || key;
      if (!keySeen) return true;
      if (end - start > kMaxFrameSize) return false;
      return AddOwnClockEntry(start, uint32_t(end - start), kFrameStepMs * indexed++, !key);
    };
    for (uint64_t pos = kFileHeader;;) {
      const uint8_t* h = cursor.Peek(pos, kPacketHeader);
      if (!h) {
        // The last frame ends with the file.
        if (open) close(pos);
        return;
      }
      const uint16_t packetNumber = U16LE(h);
      const bool video = h[9] == 0;
      const uint32_t length = U16LE(h + 10);
      if (open && (!video || packetNumber != number) && !close(pos)) return;
      if (pos + kPacketHeader + length > fileSize) return;  // cut off: so is the frame it belongs to
      if (!open && video) {
        const uint8_t* p = length >= 5 ? cursor.Peek(pos + kPacketHeader, 5) : nullptr;
        kindByte = p ? p[4] : 0;
        number = packetNumber;
        start = pos;
        open = true;
      }
      pos += kPacketHeader + length;
    }
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat20Reader(int32_t portTag) { return Make<Format20Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat25Reader(int32_t portTag) { return Make<Format25Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat35Reader(int32_t portTag) { return Make<Format35Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat43Reader(int32_t portTag) { return Make<Format43Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat49Reader(int32_t portTag) { return Make<Format49Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat50Reader(int32_t portTag) { return Make<Format50Reader>(portTag); }
std::unique_ptr<FileReader> NewFormat51Reader(int32_t portTag) { return Make<Format51Reader>(portTag); }

}  // namespace quorbel
