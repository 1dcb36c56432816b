// The multi-layout and packetised family (the transport stream reader lives
// in TransportStreamFormat.cpp). Each probe shares its checks with its reader's
// ParseHeader, so a file the probe order hands to a reader is one it accepts.
// Scans end at the first header the layout refuses: these layouts carry no
// marker to search for after damage.
#include "player/readers/MultiLayoutFormats.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/DebugText.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16BE;
using bytes::U16LE;
using bytes::U32BE;
using bytes::U32LE;
using fixedheader::ScanCursor;
using platform::File;

namespace {

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

bool IsStartCode(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }
void PutStartCode(uint8_t* p, uint8_t code) {
  p[0] = 0, p[1] = 0, p[2] = 1, p[3] = code;
}

// ---------------------------------------------------------------------------
// FormatId 2: MPEG-4 behind a recording header, with five frame-header
// layouts, possibly inside the "video" section of a Windows program file.

// Where a FormatId 2 recording lies in the file.
struct RecordingSpan {
  uint64_t start = 0;
  uint64_t length = 0;
};

// A Windows program file that carries the recording in its "video" section:
// the recording is the section's raw data after its first 4 bytes.
bool FindVideoSection(ProbeSource& s, RecordingSpan& span) {
  constexpr uint16_t kMaxSections = 96;  // the program file format's own limit
  constexpr size_t kSectionHeader = 40;
  uint32_t peHeader;
  uint16_t sections, optionalHeaderSize;
  if (!BytesAre(s, 0, "MZ"sv) || !U32LEAt(s, 60, peHeader) || !BytesAre(s, peHeader, "PE\0\0"sv) ||
      !U16LEAt(s, uint64_t(peHeader) + 6, sections) || !U16LEAt(s, uint64_t(peHeader) + 20, optionalHeaderSize))
    return false;
  const uint64_t table = uint64_t(peHeader) + 24 + optionalHeaderSize;
  for (uint16_t i = 0; i < std::min(sections, kMaxSections); ++i) {
    uint8_t h[kSectionHeader];
    if (!s.ReadExact(table + i * kSectionHeader, h, sizeof(h))) return false;
    if (!BytesAre(h, "video\0\0\0"sv)) continue;
    const uint32_t rawSize = bytes::U32LE(h + 16);
    if (rawSize < 4) return false;
    span.start = uint64_t(bytes::U32LE(h + 20)) + 4;
    span.length = rawSize - 4;
    return true;
  }
  return false;
}

constexpr int32_t kFormat2Short = 0x10;      // 7-byte frame headers
constexpr int32_t kFormat2Dated = 0x20;      // 12-byte headers with a date, key kind 16
constexpr int32_t kFormat2DatedZero = 0x30;  // 12-byte headers with a date, key kind 0
constexpr int32_t kFormat2Wide = 0x40;       // 16-byte headers with a date, frames from the picture start
constexpr int32_t kFormat2Inverted = 0x80;   // 14-byte headers, bytes 15 to 19 of each frame inverted
constexpr int32_t kFormat2SizeFirst = 0x90;  // 14-byte headers, size first and the kind at 8

constexpr uint32_t kFormat2DefaultFirstFrame = 8028;

// What the recording header and its first frame say about a FormatId 2 file.
struct Format2Layout {
  RecordingSpan span;
  uint32_t type = 0;
  uint32_t width = 0, height = 0;
  uint64_t firstFrame = 0;  // from the recording start
  int32_t variant = 0;
  int32_t codecKind = 0;
};

// The frame-header layout whose header, at the first frame h (have bytes),
// is followed by the start code it expects. The order is the order of trial.
int32_t Format2Variant(uint32_t type, const uint8_t* h, size_t have) {
  if (have >= 7 + 4 && h[0] == 16 && IsStartCode(h + 7, 0xB0)) return kFormat2Short;
  if (have >= 12 + 4 && (h[0] == 16 || h[0] == 0) && IsStartCode(h + 12, 0xB0))
    return h[0] == 16 ? kFormat2Dated : kFormat2DatedZero;
  if (have >= 16 + 4 && h[0] == 0 && IsStartCode(h + 16, 0xB6)) return kFormat2Wide;
  if (have >= 14 + 4 && type == 1 && (h[0] == '!' || h[0] == 'a') && IsStartCode(h + 14, 0xB0))
    return kFormat2Inverted;
  if (have >= 14 + 4 && type == 0x01000002 && (h[8] == '"' || h[8] == 'b') && IsStartCode(h + 14, 0xB0))
    return kFormat2SizeFirst;
  return 0;
}

// The recording header: type at 0, width at 8, height at 12 (28 bytes); types
// 1 and 0x01000002 add 16 bytes; then the uint32 offset of the first frame,
// so at 28 or at 44. Probe and reader both read it here.
bool ReadFormat2Layout(ProbeSource& s, Format2Layout& l) {
  if (!FindVideoSection(s, l.span)) l.span = {0, s.Size()};
  uint8_t h[48];
  if (l.span.length < 32 || !s.ReadExact(l.span.start, h, std::min<uint64_t>(sizeof h, l.span.length)))
    return Rejected("recording header cut off");
  l.type = U32LE(h);
  if (l.type != 1 && l.type != 0x100 && l.type != 0x01000002) return Rejected("recording type not 1, 0x100 or 0x01000002");
  const size_t firstField = l.type == 0x100 ? 28 : 44;
  if (firstField + 4 > l.span.length) return Rejected("first frame offset cut off");
  l.width = U32LE(h + 8);
  l.height = U32LE(h + 12);
  const uint32_t first = U32LE(h + firstField);
  l.firstFrame = first ? first : kFormat2DefaultFirstFrame;
  if (l.firstFrame >= l.span.length) return Rejected("first frame beyond the recording");
  uint8_t frame[20];
  const size_t have = size_t(std::min<uint64_t>(sizeof frame, l.span.length - l.firstFrame));
  if (!s.ReadExact(l.span.start + l.firstFrame, frame, have)) return Rejected("first frame cut off");
  l.variant = Format2Variant(l.type, frame, have);
  if (l.variant == 0) return Rejected("no frame-header layout matches the first frame");
  l.codecKind = l.variant == kFormat2Wide ? kCodecMpeg4 : kCodecMpeg4Xvid;
  return true;
}

// The packed date of the dated layouts.
FrameDateTime UnpackFormat2Date(uint32_t v) {
  FrameDateTime d;
  d.year = uint16_t(2000 + (v & 0x3F));
  d.month = uint8_t((v >> 6) & 0xF);
  d.day = uint8_t((v >> 10) & 0x1F);
  d.hour = uint8_t((v >> 15) & 0x1F);
  d.minute = uint8_t((v >> 20) & 0x3F);
  d.second = uint8_t((v >> 26) & 0x3F);
  return d;
}

}  // namespace

bool ProbeFormat2(ProbeSource& s) {
  Format2Layout l;
  return ReadFormat2Layout(s, l);
}

namespace {

class Format2Reader final : public FileReader {
 public:
  explicit Format2Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ReadFormat2Layout(source, layout_)) return RejectHeader(LastRejection());
    codecKind_ = layout_.codecKind;
    width_ = int32_t(layout_.width);
    height_ = int32_t(layout_.height);
    variant_ = layout_.variant;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    const uint64_t end = std::min(fileSize, layout_.span.start + layout_.span.length);
    const bool dated = variant_ == kFormat2Dated || variant_ == kFormat2DatedZero || variant_ == kFormat2Wide;
    const size_t headerSize = HeaderSize();
    for (uint64_t pos = layout_.span.start + FirstScanOffset(); pos < end;) {
      const uint8_t* h = pos + headerSize <= end ? cursor.Peek(pos, headerSize) : nullptr;
      if (!h) return;
      Header f = ReadHeader(h);
      const uint64_t frame = pos + headerSize;
      if (f.size == 0 || frame + f.size > end) return;
      if (f.kind != Kind::kSkip) {
        if (dated) SetPendingDateTime(UnpackFormat2Date(f.date));
        if (!AddIndexEntry(frame, f.size, f.time, f.kind == Kind::kDelta)) return;
      }
      pos = frame + f.size;
    }
  }

  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    if (variant_ != kFormat2Inverted) return;
    for (uint32_t i = 15; i <= 19 && i < size; ++i) buffer[i] = uint8_t(~buffer[i]);
  }

 private:
  enum class Kind { kKey, kDelta, kSkip };
  struct Header {
    Kind kind = Kind::kSkip;
    uint32_t size = 0, time = 0, date = 0;
  };

  // Where the scan begins, fixed per layout.
  uint64_t FirstScanOffset() const {
    switch (variant_) {
      case kFormat2Wide: return 128028;
      case kFormat2Inverted: return 8240;
      case kFormat2SizeFirst: return 12336;
      default: return kFormat2DefaultFirstFrame;
    }
  }
  size_t HeaderSize() const {
    switch (variant_) {
      case kFormat2Short: return 7;
      case kFormat2Dated:
      case kFormat2DatedZero: return 12;
      case kFormat2Wide: return 16;
      default: return 14;
    }
  }
  Header ReadHeader(const uint8_t* h) const {
    Header f;
    uint8_t kind = h[0];
    switch (variant_) {
      case kFormat2Short:
        f.size = U16LE(h + 1), f.time = U32LE(h + 3);
        f.kind = kind == 16 ? Kind::kKey : Kind::kDelta;
        break;
      case kFormat2Dated:
      case kFormat2DatedZero:
        f.size = U16LE(h + 2), f.time = U32LE(h + 4), f.date = U32LE(h + 8);
        if (variant_ == kFormat2Dated) f.kind = kind == 16 ? Kind::kKey : Kind::kDelta;
        else f.kind = kind == 0 ? Kind::kKey : kind == 17 ? Kind::kSkip : Kind::kDelta;
        break;
      case kFormat2Wide:
        f.size = U32LE(h + 4), f.time = U32LE(h + 8), f.date = U32LE(h + 12);
        f.kind = kind == 0 ? Kind::kKey : kind == 1 ? Kind::kSkip : Kind::kDelta;
        break;
      case kFormat2Inverted:
        f.size = U32LE(h + 2), f.time = U32LE(h + 6);
        f.kind = (kind == '!' || kind == 'a') ? Kind::kKey : kind == 'A' ? Kind::kDelta : Kind::kSkip;
        break;
      default:  // kFormat2SizeFirst
        f.size = U32LE(h), f.time = U32LE(h + 4), kind = h[8];
        f.kind = (kind == '"' || kind == 'b') ? Kind::kKey : kind == 'B' ? Kind::kDelta : Kind::kSkip;
        break;
    }
    return f;
  }

  Format2Layout layout_;
};

}  // namespace

std::unique_ptr<FileReader> NewFormat2Reader(int32_t portTag) { return Make<Format2Reader>(portTag); }

// ---------------------------------------------------------------------------
// FormatId 21: a 200-byte header with a 16-byte identifier, then blocks of
// frame records, each block followed by its frames.

namespace {

constexpr int32_t kFormat21Xvid = 0x10;  // 16-byte records; frames lose their start codes
constexpr int32_t kFormat21H264 = 0x20;  // 28-byte records
constexpr uint64_t kFormat21Header = 200;
constexpr size_t kFormat21BlockHeader = 48;

}  // namespace

bool ProbeFormat21(ProbeSource& s) {
  if (!BytesAre(s, 0, "\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv))
    return Rejected("no identifier at 0");
  if (!BytesAre(s, 104, "H264"sv) && !BytesAre(s, 104, "XVID"sv)) return Rejected("neither \"H264\" nor \"XVID\" at 104");
  return true;
}

namespace {

class Format21Reader final : public FileReader {
 public:
  explicit Format21Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat21(source)) return RejectHeader(LastRejection());
    uint8_t h[kFormat21Header];
    if (!source.ReadExact(0, h, sizeof h)) return RejectHeader("file header cut off");
    const bool h264 = BytesAre(h + 104, "H264"sv);
    codecKind_ = h264 ? kCodecH264 : kCodecMpeg4Xvid;
    variant_ = h264 ? kFormat21H264 : kFormat21Xvid;
    width_ = U16LE(h + 92);
    height_ = U16LE(h + 94);
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    const size_t recordSize = variant_ == kFormat21H264 ? 28 : 16;
    uint64_t pos = kFormat21Header;
    for (;;) {
      const uint8_t* b = cursor.Peek(pos, kFormat21BlockHeader);
      if (!b || !BytesAre(b, "\x74\xD4\x06\x18"sv)) return;
      const uint32_t records = U32LE(b + 28);
      if (records == 0) return;
      uint64_t next = 0;
      for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* r = cursor.Peek(pos + kFormat21BlockHeader + uint64_t(i) * recordSize, recordSize);
        if (!r) return;
        const uint32_t offset = U32LE(r), size = U32LE(r + 4);
        const uint32_t time = U32LE(r + (recordSize == 28 ? 16 : 8));
        const uint32_t kind = U32LE(r + (recordSize == 28 ? 20 : 12));
        next = uint64_t(offset) + size;
        if (next > fileSize || size == 0 || (kind != 0 && kind != 1 && kind != 3)) continue;
        if (!AddIndexEntry(offset, size, time, kind == 0)) return;
      }
      if (next <= pos) return;  // a block must move the scan on
      pos = next;
    }
  }

  // The recorder overwrites the MPEG-4 start codes of its Xvid frames, which
  // stand at fixed places; they are written back.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry& entry) override {
    if (variant_ != kFormat21Xvid || codecKind_ != kCodecMpeg4Xvid) return;
    auto put = [&](uint32_t at, uint8_t code) {
      if (at + 4 <= size) PutStartCode(buffer + at, code);
    };
    if (entry.framesSinceKey != 0) {
      put(0, 0xB6);
      return;
    }
    put(0, 0xB0);
    put(5, 0xB5);
    for (uint32_t at : {10u, 11u, 14u, 15u})
      if (at < size) buffer[at] = 0;
    put(29, 0xB2);
    put(41, 0xB6);
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat21Reader(int32_t portTag) { return Make<Format21Reader>(portTag); }

// ---------------------------------------------------------------------------
// FormatId 27: "iVS8000@huawei-3com", then 4 KiB blocks of packets; a frame
// is a run of packets from a first packet to one flagged last.

namespace {

constexpr uint64_t kFormat27Data = 0x54000;
constexpr uint64_t kFormat27Block = 4096;
constexpr uint32_t kFormat27BlockMark = 0x2006;
constexpr uint32_t kFormat27PacketMark = 0x1357;
constexpr size_t kFormat27PacketHeader = 28;

struct IvsPacket {
  uint64_t header = 0;
  uint8_t flags = 0;
  uint16_t length = 0;
  uint64_t End() const { return header + kFormat27PacketHeader + length; }
};

// The next packet at or after pos, below end. A block opens with its marker
// (else it is passed over); a header without the packet marker, or a packet
// that does not fit in its block, ends the block. peek(offset, length)
// returns the bytes or null.
template <typename Peek>
bool NextIvsPacket(Peek&& peek, uint64_t pos, uint64_t end, IvsPacket& p) {
  while (pos < end) {
    const uint64_t blockStart = kFormat27Data + (pos - kFormat27Data) / kFormat27Block * kFormat27Block;
    const uint64_t blockEnd = blockStart + kFormat27Block;
    if (pos == blockStart) {
      const uint8_t* m = peek(pos, 4);
      if (!m) return false;
      if (U32LE(m) != kFormat27BlockMark) {
        pos = blockEnd;
        continue;
      }
      pos += 4;
    }
    if (pos + kFormat27PacketHeader > blockEnd) {
      pos = blockEnd;
      continue;
    }
    const uint8_t* h = peek(pos, kFormat27PacketHeader);
    if (!h) return false;
    p = {pos, h[16], U16LE(h + 22)};
    if (U32LE(h + 4) != kFormat27PacketMark || p.End() > blockEnd) {
      pos = blockEnd;
      continue;
    }
    return p.End() <= end;
  }
  return false;
}

bool IsFirstIvsPacket(uint8_t flags) { return (flags & 0x0F) == 2 || (flags & 0x0F) == 6; }
bool IsLastIvsPacket(uint8_t flags) { return (flags & 0x80) != 0; }

}  // namespace

bool ProbeFormat27(ProbeSource& s) { return BytesAre(s, 0, "iVS8000@huawei-3com"sv) || Rejected("no signature at 0"); }

namespace {

class Format27Reader final : public FileReader {
 public:
  explicit Format27Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat27(source)) return RejectHeader(LastRejection());
    // The first bytes of the first packet's payload tell MPEG-4 from H.264.
    uint8_t start[4];
    if (!source.ReadExact(kFormat27Data + 4 + kFormat27PacketHeader, start, sizeof start))
      return RejectHeader("no first packet after the file header");
    codecKind_ = IsStartCode(start, 0x00) ? kCodecMpeg4Xvid : kCodecH264;
    width_ = 720;
    height_ = 576;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    auto peek = [&](uint64_t offset, size_t length) { return cursor.Peek(offset, length); };
    constexpr uint32_t kStopTestInterval = 1024;
    uint32_t steps = 0;
    bool open = false, key = false;
    uint64_t start = 0;
    IvsPacket p;
    for (uint64_t pos = kFormat27Data; NextIvsPacket(peek, pos, fileSize, p); pos = p.End()) {
      if (IsFirstIvsPacket(p.flags)) {
        open = true;
        start = p.header;
        key = (p.flags & 0x0F) == 2;
      }
      if (open && IsLastIvsPacket(p.flags)) {
        open = false;
        if (!AddIndexEntry(start, uint32_t(std::min<uint64_t>(p.End() - start, UINT32_MAX)), 0, !key)) return;
      } else if (++steps % kStopTestInterval == 0 && StopRequested()) {
        return;
      }
    }
  }

  // Joins the payloads of the frame's packets, dropping their headers and
  // the block markers between them.
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry& entry) override {
    const uint64_t base = entry.offset, end = base + size;
    auto peek = [&](uint64_t offset, size_t length) -> const uint8_t* {
      return offset >= base && offset + length <= end ? buffer + (offset - base) : nullptr;
    };
    uint32_t out = 0;
    IvsPacket p;
    for (uint64_t pos = base; NextIvsPacket(peek, pos, end, p); pos = p.End()) {
      std::memmove(buffer + out, buffer + (p.header + kFormat27PacketHeader - base), p.length);
      out += p.length;
      if (IsLastIvsPacket(p.flags)) break;
    }
    DebugText("H3c File packet size = %d, newSize = %d\n", int(size), int(out));
    size = out;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat27Reader(int32_t portTag) { return Make<Format27Reader>(portTag); }

// ---------------------------------------------------------------------------
// FormatId 45: "6x4Orx4O", H.264 in numbered packets with 10-byte big-endian
// headers; a frame is the run of packets with one frame number.

namespace {

constexpr uint64_t kFormat45Header = 12;
constexpr size_t kFormat45PacketHeader = 10;
constexpr uint16_t kFormat45CloserLength = 58;
constexpr uint16_t kFormat45CloserNumber = 0x7500;

}  // namespace

bool ProbeFormat45(ProbeSource& s) { return BytesAre(s, 4, "6x4Orx4O"sv) || Rejected("no \"6x4Orx4O\" at 4"); }

namespace {

class Format45Reader final : public FileReader {
 public:
  explicit Format45Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat45(source)) return RejectHeader(LastRejection());
    codecKind_ = kCodecH264;
    width_ = height_ = 0;
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    struct Run {
      bool open = false;
      uint64_t start = 0;
      uint16_t number = 0;
      uint32_t time = 0;
      int nalHeader = -1;  // fifth payload byte of the first packet
    } run;
    // Closes the open run at end; false: stop scanning.
    auto close = [&](uint64_t end) {
      if (!run.open) return true;
      run.open = false;
      if (run.nalHeader != 0x67 && run.nalHeader != 0x61) return true;
      return AddIndexEntry(run.start, uint32_t(std::min<uint64_t>(end - run.start, UINT32_MAX)), run.time,
                           run.nalHeader == 0x61);
    };
    uint64_t pos = kFormat45Header;
    while (pos < fileSize) {
      const uint8_t* h = cursor.Peek(pos, kFormat45PacketHeader);
      if (!h) return;  // a cut-off packet: its run is not whole
      const uint16_t length = U16BE(h + 2), number = U16BE(h + 4);
      const uint32_t time = U32BE(h + 6);
      if (length < kFormat45PacketHeader || pos + length > fileSize) return;
      if (length == kFormat45CloserLength && number == kFormat45CloserNumber) {
        if (!close(pos)) return;
      } else if (!run.open || number != run.number) {
        if (!close(pos)) return;
        const uint8_t* payload = length >= kFormat45PacketHeader + 5 ? cursor.Peek(pos + kFormat45PacketHeader, 5) : nullptr;
        run = {true, pos, number, time, payload ? payload[4] : -1};
      }
      pos += length;
    }
    close(pos);  // the recording ends after whole packets: its last run is a frame
  }

  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    uint32_t out = 0;
    for (uint32_t pos = 0; pos + kFormat45PacketHeader <= size;) {
      const uint16_t length = U16BE(buffer + pos + 2);
      if (length < kFormat45PacketHeader || length > size - pos) break;
      std::memmove(buffer + out, buffer + pos + kFormat45PacketHeader, length - kFormat45PacketHeader);
      out += length - uint32_t(kFormat45PacketHeader);
      pos += length;
    }
    size = out;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat45Reader(int32_t portTag) { return Make<Format45Reader>(portTag); }

// ---------------------------------------------------------------------------
// FormatId 53: frames behind headers that begin with 0x19730614, in one of
// three header layouts told apart by where the second header stands.

namespace {

constexpr uint32_t kFormat53Marker = 0x19730614;
constexpr uint64_t kFormat53DefaultFirst = 8192;
constexpr int32_t kFormat53Long = 0x10;    // 64-byte headers, a maker's decoder
constexpr int32_t kFormat53Medium = 0x20;  // 44-byte headers
constexpr int32_t kFormat53Short = 0x30;   // 16-byte headers

// Where a header's frame lies and where the next header stands.
struct Format53Step {
  bool key = false, delta = false;
  uint64_t frame = 0;
  uint32_t frameSize = 0;
  uint64_t next = 0;
  uint32_t time = 0;
};

size_t Format53HeaderSize(int32_t variant) {
  return variant == kFormat53Long ? 64 : variant == kFormat53Medium ? 44 : 16;
}

// h: the header at pos, of Format53HeaderSize(variant) bytes. False: a frame
// size the layout cannot have.
bool ReadFormat53Step(int32_t variant, const uint8_t* h, uint64_t pos, Format53Step& s) {
  if (variant == kFormat53Short) {
    const uint16_t kind = U16LE(h + 14);
    s.key = kind == 1, s.delta = kind == 2;
    s.time = U32LE(h + 4);
    s.frameSize = U32LE(h + 8);
    s.frame = pos + 16 + (s.key ? 56 : 0);
    s.next = s.frame + s.frameSize;
    return true;
  }
  const uint32_t size = U32LE(h + 12), trailing = U32LE(h + 16), kind = U32LE(h + 20);
  s.key = kind == 1, s.delta = kind == 2;
  s.time = U32LE(h + 8);
  if (variant == kFormat53Long) {
    s.frame = pos + 64 + (s.key ? 568 : 0);
    s.frameSize = size;
  } else {
    // The size counts 16 bytes before a key frame, 8 before any other.
    const uint32_t counted = s.key ? 16 : 8;
    if (size < counted) return false;
    s.frame = pos + 44 + (s.key ? 584 : 8);
    s.frameSize = size - counted;
  }
  s.next = s.frame + s.frameSize + trailing;
  return true;
}

// The first header's offset and the layout under which the header after the
// first frame begins with the marker too.
bool ReadFormat53Layout(ProbeSource& s, uint64_t& first, int32_t& variant) {
  first = kFormat53DefaultFirst;
  if (!U32LEIs(s, first, kFormat53Marker)) {
    uint32_t stated;
    if (!U32LEAt(s, 4, stated)) return Rejected("file header cut off");
    if (!U32LEIs(s, stated, kFormat53Marker)) return Rejected("no 0x19730614 at 8192 nor at the offset stated at 4");
    first = stated;
  }
  uint8_t h[64];
  const size_t have = s.ReadAt(first, h, sizeof h);
  for (int32_t v : {kFormat53Long, kFormat53Medium, kFormat53Short}) {
    Format53Step step;
    if (have >= Format53HeaderSize(v) && ReadFormat53Step(v, h, first, step) && U32LEIs(s, step.next, kFormat53Marker)) {
      variant = v;
      return true;
    }
  }
  return Rejected("no header layout leads from the first frame to a second header");
}

}  // namespace

bool ProbeFormat53(ProbeSource& s) {
  uint64_t first;
  int32_t variant;
  return ReadFormat53Layout(s, first, variant);
}

namespace {

class Format53Reader final : public FileReader {
 public:
  explicit Format53Reader(int32_t portTag) : FileReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ReadFormat53Layout(source, firstHeader_, variant_)) return RejectHeader(LastRejection());
    codecKind_ = variant_ == kFormat53Long ? kCodecEEoPlaySdk : kCodecMpeg4Xvid;
    width_ = height_ = 0;
    if (variant_ != kFormat53Short) {
      uint8_t h[36];
      if (!source.ReadExact(firstHeader_, h, sizeof h)) return RejectHeader("first frame header cut off");
      width_ = int32_t(U32LE(h + 28));
      height_ = int32_t(U32LE(h + 32));
    }
    return true;
  }

  void ScanFrames(File& file, uint64_t fileSize) override {
    ScanCursor cursor(file, fileSize);
    const size_t headerSize = Format53HeaderSize(variant_);
    for (uint64_t pos = firstHeader_; pos < fileSize;) {
      const uint8_t* h = cursor.Peek(pos, headerSize);
      Format53Step s;
      if (!h || U32LE(h) != kFormat53Marker || !ReadFormat53Step(variant_, h, pos, s)) return;
      if (s.frame + s.frameSize > fileSize) return;
      if ((s.key || s.delta) && s.frameSize > 0 && !AddIndexEntry(s.frame, s.frameSize, s.time, s.delta)) return;
      pos = s.next;
    }
  }

 private:
  uint64_t firstHeader_ = 0;
};

}  // namespace

std::unique_ptr<FileReader> NewFormat53Reader(int32_t portTag) { return Make<Format53Reader>(portTag); }

}  // namespace quorbel
