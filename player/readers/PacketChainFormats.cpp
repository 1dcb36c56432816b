// Packet chains and frame tables, all MPEG-4 Part 2 through Xvid. Per
// FormatId: the probe, the reader, and the checks the two share.
//
// The chains (17, 26, 32) are sequences of headers, each giving the length of
// what follows it, so they run the header-chain scan of FixedHeaderScan with
// its search past damaged headers; FormatId 32 reads a whole run of packets as
// one step. The tables (8, 9) list where the frames are; they share one table
// scan that indexes only entries lying inside the file's data area.
#include "player/readers/PacketChainFormats.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U32LE;
using fixedheader::FrameStep;
using fixedheader::ScanCursor;
using platform::File;

namespace {

// Larger values are damage, not pictures; the decoder is never asked for them.
constexpr uint32_t kMaxPictureSide = 16384;

bool ReadExact(File& file, uint64_t offset, uint8_t* buffer, size_t length) {
  return file.ReadAt(offset, buffer, length) == length;
}

bool IsStartCodePrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

// ---------------------------------------------------------------------------
// Frame tables.

// One record of a frame table as the table scan sees it.
struct TableRecord {
  // kOther: a record of another kind, passed over. kBad: a record that names
  // no usable frame (counted as damage). kEnd: the table is over.
  enum Kind { kKey, kDelta, kOther, kBad, kEnd };
  Kind kind = kEnd;
  uint64_t frameOffset = 0;
  uint64_t frameSize = 0;
  uint32_t clock = 0;         // the record's clock in ms, where the table has one
  uint64_t recordOffset = 0;  // where the record stands in the file
  uint32_t recordLength = 0;
};

// Base of the table readers: the reader walks its table record by record; the
// scan indexes the frames that lie wholly inside the data area. An entry
// pointing before it (into the file header) or past it (into the table,
// beyond the end of the file) or with size 0 is damage: it is not indexed and
// its table record counts as skipped.
class FrameTableReader : public FileReader {
 protected:
  // ownClock: entries carry the table's clock counted from the first key
  // frame's; otherwise 40 ms per indexed frame.
  FrameTableReader(int32_t portTag, bool ownClock) : FileReader(portTag), ownClock_(ownClock) {}

  // Prepares the walk of the table; false when there is nothing to walk.
  virtual bool StartTable(File& file, uint64_t fileSize) = 0;
  virtual TableRecord NextRecord() = 0;

  void ScanFrames(File& file, uint64_t fileSize) final {
    if (!StartTable(file, fileSize)) return;
    const uint64_t dataEnd = std::min(dataEnd_, fileSize);
    bool haveBase = false;
    uint32_t baseClock = 0;
    // Records that add no entry still let a stop request through now and then.
    constexpr uint32_t kStopTestInterval = 1024;
    uint32_t quietRecords = 0;
    for (;;) {
      const TableRecord r = NextRecord();
      if (r.kind == TableRecord::kEnd) return;
      const bool frame = r.kind == TableRecord::kKey || r.kind == TableRecord::kDelta;
      if (frame && r.frameSize > 0 && r.frameSize <= kMaxFrameSize && r.frameOffset >= dataStart_ &&
          r.frameOffset + r.frameSize <= dataEnd) {
        const bool isDelta = r.kind == TableRecord::kDelta;
        bool go;
        if (ownClock_) {
          if (!haveBase && !isDelta) {
            haveBase = true;
            baseClock = r.clock;
          }
          // A clock set back before the first key frame's counts as 0.
          go = AddOwnClockEntry(r.frameOffset, uint32_t(r.frameSize), r.clock >= baseClock ? r.clock - baseClock : 0,
                                isDelta);
        } else {
          go = AddIndexEntry(r.frameOffset, uint32_t(r.frameSize), 0, isDelta);
        }
        if (!go) return;
        continue;
      }
      if (r.kind != TableRecord::kOther) NoteSkipped(r.recordOffset, r.recordLength);
      if (++quietRecords % kStopTestInterval == 0 && StopRequested()) return;
    }
  }

  // Frames must lie in [dataStart_, dataEnd_); set by ParseHeader.
  uint64_t dataStart_ = 0;
  uint64_t dataEnd_ = 0;

 private:
  bool ownClock_;
};

}  // namespace

// FormatId 8: a 48-byte file header (6 at 4, the data area's size at 36); the
// data area opens with a 24-byte stream record (width at 8, height at 12) and
// holds the frames; the frame table follows it up to the end of the file.
constexpr uint32_t kFormat8Mark = 6;
constexpr uint64_t kFormat8Header = 48;
constexpr uint64_t kFormat8StreamRecord = 24;
constexpr uint64_t kFormat8TableRecord = 24;

bool ProbeFormat8(ProbeSource& s) {
  // Low bytes of the stream record's width (56) and height (60): multiples
  // of 16.
  uint8_t h[64];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("shorter than the file header and the stream record");
  if (U32LE(h + 4) != kFormat8Mark) return Rejected("uint32 at 4 is not 6");
  if ((h[56] & 0x0F) != 0 || (h[60] & 0x0F) != 0) return Rejected("width or height not a multiple of 16");
  return true;
}

namespace {

// Frame table at the end (FormatId 8). Table records: kind at 0 ('I' key,
// 'P' delta, other kinds not indexed), clock in ms at 8, frame size at 16,
// frame offset from the end of the file header at 20.
class Format8Reader final : public FrameTableReader {
 public:
  explicit Format8Reader(int32_t portTag) : FrameTableReader(portTag, true) {}

 protected:
  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat8(source)) return RejectHeader(LastRejection());
    uint8_t h[kFormat8Header + kFormat8StreamRecord];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("stream record cut off");
    const uint64_t dataSize = U32LE(h + 36);
    if (dataSize < kFormat8StreamRecord) return RejectHeader("data area shorter than the stream record");
    if (kFormat8Header + dataSize > file.Size()) return RejectHeader("frame table offset past the end of the file");
    const uint32_t width = U32LE(h + 56), height = U32LE(h + 60);
    if (width > kMaxPictureSide || height > kMaxPictureSide) return RejectHeader("picture size above 16384");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = int32_t(width);
    height_ = int32_t(height);
    dataStart_ = kFormat8Header + kFormat8StreamRecord;
    dataEnd_ = kFormat8Header + dataSize;
    return true;
  }
  bool StartTable(File& file, uint64_t fileSize) override {
    table_.emplace(file, fileSize);
    next_ = dataEnd_;
    return true;
  }
  TableRecord NextRecord() override {
    TableRecord r;
    const uint8_t* t = table_->Peek(next_, kFormat8TableRecord);
    if (!t) return r;
    r.recordOffset = next_;
    r.recordLength = kFormat8TableRecord;
    next_ += kFormat8TableRecord;
    if (t[0] != 'I' && t[0] != 'P') {
      r.kind = TableRecord::kOther;
      return r;
    }
    r.kind = t[0] == 'I' ? TableRecord::kKey : TableRecord::kDelta;
    r.clock = U32LE(t + 8);
    r.frameSize = U32LE(t + 16);
    r.frameOffset = kFormat8Header + U32LE(t + 20);
    return r;
  }
  void ReleaseFormat() override { table_.reset(); }

 private:
  std::optional<ScanCursor> table_;
  uint64_t next_ = 0;
};

}  // namespace

std::unique_ptr<FileReader> NewFormat8Reader(int32_t portTag) { return Make<Format8Reader>(portTag); }

// FormatId 9: an 88-byte "IVGT" file header with the number of table words
// at 80 and the table's offset T at 84. The table: "PFTB", T again, then the
// offsets of the chunks; the last chunk ends at T.
constexpr uint64_t kFormat9Header = 88;

bool ProbeFormat9(ProbeSource& s) {
  uint8_t h[kFormat9Header];
  if (!s.ReadExact(0, h, sizeof(h))) return Rejected("file header cut off");
  if (!BytesAre(h, "IVGT"sv)) return Rejected("no \"IVGT\" at 0");
  if (U32LE(h + 80) <= 3) return Rejected("table of 3 words or fewer");
  const uint32_t table = U32LE(h + 84);
  if (!BytesAre(s, table, "PFTB"sv)) return Rejected("no \"PFTB\" at the table offset");
  if (!U32LEIs(s, uint64_t(table) + 4, table)) return Rejected("the table does not repeat its offset");
  return true;
}

namespace {

constexpr uint32_t kFormat9KeyRecord = 0xF3;  // announces the next picture as a key frame
constexpr uint32_t kFormat9Picture = 0xB6;
// The picture after a key record is indexed from this many bytes before its
// chunk: the end of the key record's chunk holds the stream headers it needs.
constexpr uint64_t kFormat9KeyHeaders = 38;

// "IVGT" chunks listed by a "PFTB" table (FormatId 9). Chunks begin with a
// start code: 00 00 01 F3 a maker record (width at 8, height at 12), 00 00 01
// B6 a picture; other chunks are passed over.
class Format9Reader final : public FrameTableReader {
 public:
  explicit Format9Reader(int32_t portTag) : FrameTableReader(portTag, false) {}

 protected:
  // The picture size comes from the first key record among this many table
  // words.
  static constexpr uint32_t kHeaderTableWords = 100;

  bool ParseHeader(File& file) override {
    FileProbeSource source(file);
    if (!ProbeFormat9(source)) return RejectHeader(LastRejection());
    uint8_t h[kFormat9Header];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    words_ = U32LE(h + 80);
    table_ = U32LE(h + 84);
    if (table_ < kFormat9Header) return RejectHeader("frame table inside the file header");
    uint8_t words[kHeaderTableWords * 4];
    const size_t got = file.ReadAt(table_, words, 4 * std::min(words_, kHeaderTableWords)) / 4;
    uint32_t width = 0, height = 0;
    for (size_t i = 2; i < got; ++i) {
      uint8_t record[16];
      if (ReadExact(file, U32LE(words + 4 * i), record, sizeof record) && IsStartCodePrefix(record) &&
          record[3] == kFormat9KeyRecord) {
        width = U32LE(record + 8);
        height = U32LE(record + 12);
        break;
      }
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) return RejectHeader("picture size above 16384");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = int32_t(width);
    height_ = int32_t(height);
    dataStart_ = kFormat9Header;
    dataEnd_ = table_;
    return true;
  }
  bool StartTable(File& file, uint64_t fileSize) override {
    const uint64_t firstWord = table_ + 8;
    if (fileSize < firstWord) return false;
    // Offsets beyond those in the file are not read; a chunk whose successor's
    // offset was cut off has no known end and is left out.
    const uint64_t listed = words_ - 2;
    const uint64_t present = (fileSize - firstWord) / 4;
    offsets_ = std::min(listed, present);
    lastEndsAtTable_ = present >= listed;
    if (!lastEndsAtTable_ && offsets_ > 0) --offsets_;
    tableCursor_.emplace(file, fileSize);
    chunkCursor_.emplace(file, fileSize);
    next_ = 0;
    keyPending_ = false;
    return true;
  }
  TableRecord NextRecord() override {
    TableRecord r;
    if (next_ >= offsets_) return r;
    r.recordOffset = table_ + 8 + 4 * next_;
    r.recordLength = 4;
    // A chunk ends where the next one begins; the last listed one at the table.
    const bool last = next_ + 1 == offsets_ && lastEndsAtTable_;
    const uint8_t* word = tableCursor_->Peek(r.recordOffset, last ? 4 : 8);
    if (!word) return r;
    ++next_;
    const uint64_t start = U32LE(word);
    const uint64_t end = last ? table_ : U32LE(word + 4);
    const uint8_t* code = end >= start + 4 ? chunkCursor_->Peek(start, 4) : nullptr;
    if (!code) {
      r.kind = TableRecord::kBad;
      return r;
    }
    if (!IsStartCodePrefix(code) || (code[3] != kFormat9KeyRecord && code[3] != kFormat9Picture)) {
      r.kind = TableRecord::kOther;
      return r;
    }
    if (code[3] == kFormat9KeyRecord) {
      keyPending_ = true;
      r.kind = TableRecord::kOther;
      return r;
    }
    r.kind = keyPending_ ? TableRecord::kKey : TableRecord::kDelta;
    r.frameOffset = start;
    r.frameSize = end - start;
    if (keyPending_) {
      keyPending_ = false;
      if (start < kFormat9KeyHeaders) {
        r.kind = TableRecord::kBad;
        return r;
      }
      r.frameOffset -= kFormat9KeyHeaders;
      r.frameSize += kFormat9KeyHeaders;
    }
    return r;
  }
  void ReleaseFormat() override {
    tableCursor_.reset();
    chunkCursor_.reset();
  }

 private:
  uint32_t words_ = 0;  // table words, "PFTB" and the offset included
  uint64_t table_ = 0;
  uint64_t offsets_ = 0;
  bool lastEndsAtTable_ = true;
  std::optional<ScanCursor> tableCursor_;
  std::optional<ScanCursor> chunkCursor_;
  uint64_t next_ = 0;
  bool keyPending_ = false;
};

}  // namespace

std::unique_ptr<FileReader> NewFormat9Reader(int32_t portTag) { return Make<Format9Reader>(portTag); }

// ---------------------------------------------------------------------------
// Packet chains.

namespace {

// A frame (or passed-over record) whose bytes follow its header directly.
FrameStep Record(FrameStep::Kind kind, uint64_t payloadOffset, uint32_t payloadSize) {
  FrameStep s;
  s.kind = kind;
  s.frameOffset = payloadOffset;
  s.frameSize = payloadSize;
  s.recordEnd = payloadOffset + payloadSize;
  s.next = s.recordEnd;
  return s;
}
// A record that runs past the end of the file.
FrameStep CutOff(const ScanCursor& cursor) {
  FrameStep s;
  s.kind = FrameStep::kDelta;
  s.frameSize = 1;
  s.recordEnd = cursor.FileSize() + 1;
  s.next = s.recordEnd;
  return s;
}

// Base of the chain readers: the chain starts where ParseHeader found it.
class ChainReader : public fixedheader::FixedHeaderReader {
 protected:
  explicit ChainReader(int32_t portTag) : FixedHeaderReader(portTag, false) {}
  bool FirstHeader(File&, uint64_t, uint64_t& offset) override {
    offset = firstHeader_;
    return true;
  }
  // The format's probe, run again on the player's handle: a reader accepts
  // what the probe order accepted, and names the failed check when it does
  // not.
  bool PassesProbe(File& file, bool (*probe)(ProbeSource&)) {
    FileProbeSource source(file);
    return probe(source) || RejectHeader(LastRejection());
  }
  uint64_t firstHeader_ = 0;
};

}  // namespace

// FormatId 17: frames behind the makers' 12-byte frame header (00 00 01 0E or
// 1E key, 0B or 1B delta, payload size at 4), found within the first MiB.
namespace {

constexpr size_t kFormat17Window = 1 << 20;
constexpr uint64_t kFormat17Header = 12;

bool IsFormat17Key(uint8_t marker) { return marker == 0x0E || marker == 0x1E; }
bool IsFormat17Delta(uint8_t marker) { return marker == 0x0B || marker == 0x1B; }

}  // namespace

bool ProbeFormat17(ProbeSource& s) {
  // A key frame header before an MPEG-4 object start and a delta frame header
  // before a picture.
  const std::vector<uint8_t> w = Window(s, 0, kFormat17Window);
  bool key = false, delta = false;
  for (size_t p = 0; p + 16 <= w.size(); ++p) {
    if (!IsStartCodePrefix(&w[p])) continue;
    if (IsFormat17Key(w[p + 3]) && BytesAre(&w[p + 12], "\x00\x00\x01\x00"sv)) key = true;
    if (IsFormat17Delta(w[p + 3]) && BytesAre(&w[p + 12], "\x00\x00\x01\xB6"sv)) delta = true;
    if (key && delta) return true;
  }
  return Rejected(key ? "no delta frame header in the first MiB" : "no key frame header in the first MiB");
}

namespace {

constexpr int32_t kFormat17Compact = 0;  // each header follows the payload before it
constexpr int32_t kFormat17Aligned = 1;  // records padded to 32 bytes, zero headers fill to 64 KiB
constexpr uint64_t kFormat17Alignment = 32;
constexpr uint64_t kFormat17Block = 0x10000;

// Makers' frame headers (FormatId 17). The first key header decides the
// layout: 0E compact, 1E aligned.
class Format17Reader final : public ChainReader {
 public:
  explicit Format17Reader(int32_t portTag) : ChainReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat17)) return false;
    FileProbeSource source(file);
    const std::vector<uint8_t> w = Window(source, 0, kFormat17Window);
    size_t p = 0;
    while (p + 4 <= w.size() && !(IsStartCodePrefix(&w[p]) && IsFormat17Key(w[p + 3]))) ++p;
    if (p + 4 > w.size()) return RejectHeader("no key frame header in the first MiB");
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    variant_ = w[p + 3] == 0x1E ? kFormat17Aligned : kFormat17Compact;
    firstHeader_ = p;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat17Header);
    if (!h) return FrameStep{};
    if (variant_ == kFormat17Aligned && std::all_of(h, h + 8, [](uint8_t b) { return b == 0; })) {
      // Fill up to the next 64 KiB boundary.
      return Record(FrameStep::kSkip, pos, uint32_t(kFormat17Block - pos % kFormat17Block));
    }
    if (!IsStartCodePrefix(h)) return FrameStep::Bad();
    const FrameStep::Kind kind = IsFormat17Key(h[3])     ? FrameStep::kKey
                                 : IsFormat17Delta(h[3]) ? FrameStep::kDelta
                                                         : FrameStep::kSkip;
    FrameStep s = Record(kind, pos + kFormat17Header, U32LE(h + 4));
    s.kindField = h[3];
    if (variant_ == kFormat17Aligned) {
      const uint64_t length = kFormat17Header + s.frameSize;
      s.next = pos + (length + kFormat17Alignment - 1) / kFormat17Alignment * kFormat17Alignment;
    }
    return s;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat17Reader(int32_t portTag) { return Make<Format17Reader>(portTag); }

// FormatId 26: 28-byte packet headers from offset 0 (kind at 0: 0 key frame,
// 1 delta frame, other values not video; payload size at 8). A key frame's
// payload begins 00 00 01 00, a delta frame's 00 00 01 B6.
namespace {

constexpr uint64_t kFormat26Header = 28;
constexpr uint32_t kFormat26MaxOtherPayload = 0xFFFF;

bool IsFormat26Video(uint8_t kind) { return kind == 0 || kind == 1; }

}  // namespace

bool ProbeFormat26(ProbeSource& s) {
  // The first three video packets start right. The walk is bounded so that
  // tiny non-video packets cannot make the probe read through the whole file.
  constexpr int kVideoPackets = 3;
  constexpr int kMaxPackets = 64;
  uint64_t offset = 0;
  int video = 0;
  for (int i = 0; i < kMaxPackets; ++i) {
    uint8_t h[kFormat26Header];
    if (!s.ReadExact(offset, h, sizeof(h))) return Rejected("fewer than three video packets");
    const uint32_t payload = U32LE(h + 8);
    if (IsFormat26Video(h[0])) {
      const std::string_view start = h[0] == 0 ? "\x00\x00\x01\x00"sv : "\x00\x00\x01\xB6"sv;
      if (!BytesAre(s, offset + sizeof(h), start)) return Rejected("a video packet's payload starts wrongly");
      if (++video == kVideoPackets) return true;
    } else if (payload > kFormat26MaxOtherPayload) {
      return Rejected("a non-video packet above 0xFFFF bytes");
    }
    offset += sizeof(h) + uint64_t(payload);
  }
  return Rejected("fewer than three video packets among the first 64");
}

namespace {

// 28-byte packet headers (FormatId 26). The header has no marker; a video
// packet is known by the start code its payload begins with, a non-video one
// by its modest size.
class Format26Reader final : public ChainReader {
 public:
  explicit Format26Reader(int32_t portTag) : ChainReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat26)) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    firstHeader_ = 0;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat26Header);
    if (!h) return FrameStep{};
    const uint8_t kind = h[0];
    const uint32_t payload = U32LE(h + 8);
    if (!IsFormat26Video(kind)) {
      if (payload > kFormat26MaxOtherPayload) return FrameStep::Bad();
      FrameStep s = Record(FrameStep::kSkip, pos + kFormat26Header, payload);
      if (payload == 0) s.frameSize = 1;  // a bare header is a record too
      return s;
    }
    FrameStep s = Record(kind == 0 ? FrameStep::kKey : FrameStep::kDelta, pos + kFormat26Header, payload);
    s.kindField = kind;
    if (payload < 4) return FrameStep::Bad();
    const uint8_t* start = cursor.Peek(s.frameOffset, 4);
    if (start && !IsStartCodePrefix(start)) return FrameStep::Bad();
    return s;  // a payload cut off by the end of the file is refused by the scan
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat26Reader(int32_t portTag) { return Make<Format26Reader>(portTag); }

// FormatId 32: 12-byte packet headers from offset 0 (marker at 0, payload
// length at 8). A frame is a run of packets ending with the packet marked
// 00 00 01 00; it is a key frame when its first packet is marked FF FF 00 00.
namespace {

constexpr uint64_t kFormat32Header = 12;
constexpr uint32_t kFormat32MaxPayload = 0xFFFF;
constexpr uint32_t kFormat32FrameEnd = 0x00010000;
constexpr uint32_t kFormat32KeyStart = 0x0000FFFF;

}  // namespace

bool ProbeFormat32(ProbeSource& s) {
  // More than ten packets among the first 50, one of them the end of a frame.
  constexpr int kMaxPackets = 50;
  constexpr int kMinPackets = 11;
  uint64_t offset = 0;
  bool frameEnd = false;
  for (int passed = 0; passed < kMaxPackets;) {
    uint8_t h[kFormat32Header];
    if (!s.ReadExact(offset, h, sizeof(h))) return Rejected("fewer than eleven packets");
    const uint32_t payload = U32LE(h + 8);
    if (payload > kFormat32MaxPayload) return Rejected("a packet above 0xFFFF bytes");
    if (U32LE(h) == kFormat32FrameEnd) frameEnd = true;
    ++passed;
    if (passed >= kMinPackets && frameEnd) return true;
    offset += sizeof(h) + uint64_t(payload);
  }
  return Rejected("no frame end among the first 50 packets");
}

namespace {

// 12-byte packets joined into frames (FormatId 32). The index entry covers
// the whole run, headers included; FixupFrame joins the payloads.
class Format32Reader final : public ChainReader {
 public:
  explicit Format32Reader(int32_t portTag) : ChainReader(portTag) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat32)) return false;
    codecKind_ = kCodecMpeg4Xvid;
    width_ = height_ = 0;
    firstHeader_ = 0;
    return true;
  }
  // One step is a whole run of packets. Packets above 0xFFFF bytes and runs
  // without payload are damage.
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    uint64_t p = pos;
    uint64_t payloadBytes = 0;
    bool key = false;
    for (;;) {
      const uint8_t* h = cursor.Peek(p, kFormat32Header);
      if (!h) return p == pos ? FrameStep{} : CutOff(cursor);
      const uint32_t marker = U32LE(h);
      const uint32_t payload = U32LE(h + 8);
      if (payload > kFormat32MaxPayload) return FrameStep::Bad();
      if (p == pos) key = marker == kFormat32KeyStart;
      payloadBytes += payload;
      p += kFormat32Header + payload;
      if (p - pos > kMaxFrameSize) return FrameStep::Bad();
      if (marker == kFormat32FrameEnd) break;
      if (p > cursor.FileSize()) return CutOff(cursor);
    }
    if (payloadBytes == 0) return FrameStep::Bad();
    return Record(key ? FrameStep::kKey : FrameStep::kDelta, pos, uint32_t(p - pos));
  }
  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t, const IndexEntry&) override {
    // Payloads move down over the headers; a length that runs past the bytes
    // read (the file changed since it was indexed) is cut to them.
    uint32_t in = 0, out = 0;
    while (size - in >= kFormat32Header) {
      const uint32_t marker = U32LE(buffer + in);
      const uint32_t length = std::min<uint32_t>(U32LE(buffer + in + 8), size - in - uint32_t(kFormat32Header));
      std::memmove(buffer + out, buffer + in + kFormat32Header, length);
      out += length;
      in += uint32_t(kFormat32Header) + length;
      if (marker == kFormat32FrameEnd) break;
    }
    size = out;
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat32Reader(int32_t portTag) { return Make<Format32Reader>(portTag); }

bool ProbeFallback(ProbeSource& s) {
  uint8_t h[16];
  if (!s.ReadExact(0, h, sizeof(h))) return false;
  return U32LE(h) == 0x8765FEDC && (U32LE(h + 8) != 0 || U32LE(h + 12) != 0);
}

}  // namespace quorbel
