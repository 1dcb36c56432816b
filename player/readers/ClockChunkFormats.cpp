// The chunk formats with recorder clocks. Each stores its frames in chunks (or
// behind a record table) stamped with the recorder's clock: 64-bit
// microseconds (22, 29, 55), 64-bit 100 ns units (41) or 32-bit milliseconds
// (44). Per FormatId: the probe, the reader, and the checks the two share.
// Reading one chunk header differs; the scan and the clock rule are
// ClockChunkReader's.
#include "player/readers/ClockChunkFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16LE;
using bytes::U32LE;
using bytes::U64LE;
using fixedheader::FrameStep;
using fixedheader::ScanCursor;
using platform::File;

namespace {

// A frame of the chunk at pos, or a chunk stepped over. The scan refuses
// records that run past the end of the file, and frames without bytes.
FrameStep Chunk(FrameStep::Kind kind, uint64_t pos, uint64_t frameOffset, uint64_t frameSize, uint64_t next,
                uint64_t clock) {
  FrameStep s;
  s.kind = kind;
  s.recordEnd = frameOffset + frameSize;
  s.next = next;
  s.time = clock;
  if (s.kind == FrameStep::kSkip) {
    s.frameOffset = pos;
    s.frameSize = uint32_t(std::min<uint64_t>(s.recordEnd - pos, UINT32_MAX));
  } else {
    s.frameOffset = frameOffset;
    s.frameSize = uint32_t(std::min<uint64_t>(frameSize, UINT32_MAX));
  }
  return s;
}

// Chunk ids are four printable characters ("00dc", "01wb"); anything else is
// damage, not a chunk to step over.
bool PrintableId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

// The recorder clock as index milliseconds. The first indexed frame is 0;
// each later one adds the clock difference to the frame indexed before it,
// divided down to milliseconds. Differences are taken on the full 64-bit
// values, so the low word wrapping changes nothing. A clock set back adds no
// time (the unsigned difference would be a jump of millennia).
class RecorderClock {
 public:
  // unitsPerMs 0: the clock already counts milliseconds and is the index time
  // as it stands. carry: the units left over by one division go into the
  // next, so the times do not drift behind the clock.
  RecorderClock(uint32_t unitsPerMs, bool carry) : unitsPerMs_(unitsPerMs), carry_(carry) {}

  uint32_t IndexTime(uint64_t clock) {
    if (unitsPerMs_ == 0) return uint32_t(clock);
    if (!started_) {
      started_ = true;
      last_ = clock;
      return time_;
    }
    uint64_t difference = clock >= last_ ? clock - last_ : 0;
    last_ = clock;
    if (carry_) {
      difference += remainder_;
      remainder_ = difference % unitsPerMs_;
    }
    time_ += uint32_t(difference / unitsPerMs_);
    return time_;
  }

 private:
  uint32_t unitsPerMs_;
  bool carry_;
  bool started_ = false;
  uint64_t last_ = 0;
  uint64_t remainder_ = 0;
  uint32_t time_ = 0;
};

// Base of the five readers: each says where the scan starts and reads one
// chunk header; the shared header-chain scan applies the key-frame rule with
// the converted clock and, after a damaged chunk, searches on for the next
// good one whose clock follows on from the last good frame's.
class ClockChunkReader : public fixedheader::FixedHeaderReader {
 protected:
  // checkEveryHeader: chunk chains (not the record table) test every header
  // against the clock.
  ClockChunkReader(int32_t portTag, uint32_t unitsPerMs, bool carry, bool checkEveryHeader = true)
      : FixedHeaderReader(portTag, true, unitsPerMs == 0 ? 1 : unitsPerMs, checkEveryHeader),
        unitsPerMs_(unitsPerMs),
        carry_(carry) {}

  // Offset of the first chunk; the scan does not start when it returns false.
  virtual bool FirstChunk(File&, uint64_t, uint64_t& offset) {
    offset = firstStep_;
    return true;
  }

  bool FirstHeader(File& file, uint64_t fileSize, uint64_t& offset) final {
    clock_ = RecorderClock(unitsPerMs_, carry_);
    keySeen_ = false;
    return FirstChunk(file, fileSize, offset);
  }

  // Only frames that will be indexed move the clock on: frames before the
  // first key frame neither count nor set its origin.
  bool IndexFrame(const FrameStep& step) final {
    const bool isDelta = step.kind == FrameStep::kDelta;
    if (isDelta && !keySeen_) return true;
    keySeen_ = true;
    return AddOwnClockEntry(step.frameOffset, step.frameSize, clock_.IndexTime(step.time), isDelta);
  }

  // A chunk stepped over has an id and a size only (no clock, no marker):
  // after damage the scan resumes at a frame.
  bool MayResumeAt(const FrameStep& step) const final {
    return step.kind == FrameStep::kKey || step.kind == FrameStep::kDelta;
  }

  // The format's probe, run again on the player's handle: a reader accepts
  // what the probe order accepted, and names the failed check when it does
  // not.
  bool PassesProbe(File& file, bool (*probe)(ProbeSource&)) {
    FileProbeSource source(file);
    return probe(source) || RejectHeader(LastRejection());
  }

  uint64_t firstStep_ = 0;

 private:
  uint32_t unitsPerMs_;
  bool carry_;
  RecorderClock clock_{0, false};
  bool keySeen_ = false;
};

constexpr uint32_t kMicrosecondsPerMs = 1000;
constexpr uint32_t kHundredNanosecondsPerMs = 10000;
constexpr bool kCarryRemainder = true;

bool ReadExact(File& file, uint64_t offset, uint8_t* buffer, size_t length) {
  return file.ReadAt(offset, buffer, length) == length;
}

template <typename Reader>
std::unique_ptr<FileReader> Make(int32_t portTag) {
  return std::make_unique<Reader>(portTag);
}

}  // namespace

// FormatId 22: a 96-byte "MDVR" file header, then chunks padded to 8 bytes:
// video chunks ("00dc" key, "01dc" delta) behind a 24-byte header with a
// microsecond clock, other chunks behind an 8-byte header.
constexpr uint32_t kFormat22HeaderSize = 96;
constexpr uint64_t kFormat22SignatureAt = 84;

bool ProbeFormat22(ProbeSource& s) {
  uint8_t name[12];
  if (!s.ReadExact(kFormat22SignatureAt, name, sizeof(name))) return Rejected("file header cut off");
  if (!BytesAre(name, "MDVR96NT_2_R"sv) && !BytesAre(name, "MDVRX11_2_RM"sv) && !BytesAre(name, "DVRLOW8204_2"sv))
    return Rejected("no recorder name at 84");
  return true;
}

namespace {

class Format22Reader final : public ClockChunkReader {
 public:
  explicit Format22Reader(int32_t portTag) : ClockChunkReader(portTag, kMicrosecondsPerMs, !kCarryRemainder) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat22)) return false;
    uint8_t name[12];
    if (!ReadExact(file, kFormat22SignatureAt, name, sizeof name)) return RejectHeader("file header cut off");
    codecKind_ = kCodecH264;
    width_ = BytesAre(name, "MDVRX11_2_RM"sv) ? 704 : 352;
    height_ = 288;
    return true;
  }
  // The first chunk whose id ends in "dc" and is followed by "H264", looked
  // for at 4-byte steps through the first 192 KiB after the file header; the
  // scan starts at the last place looked at when there is none.
  bool FirstChunk(File& file, uint64_t fileSize, uint64_t& offset) override {
    constexpr size_t kSearchLength = 192 * 1024;
    if (fileSize <= kFormat22HeaderSize) return false;
    std::vector<uint8_t> area(size_t(std::min<uint64_t>(kSearchLength, fileSize - kFormat22HeaderSize)));
    const size_t got = file.ReadAt(kFormat22HeaderSize, area.data(), area.size());
    size_t lastSearched = 0;
    for (size_t p = 0; p + 8 <= got; p += 4) {
      lastSearched = p;
      if (area[p + 2] == 'd' && area[p + 3] == 'c' && std::memcmp(area.data() + p + 4, "H264", 4) == 0) break;
    }
    offset = kFormat22HeaderSize + lastSearched;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 8);
    if (!h) return FrameStep{};
    if (!PrintableId(h)) return FrameStep::Bad();
    const auto padded = [](uint64_t size) { return (size + 7) & ~uint64_t(7); };
    if (h[2] != 'd' || h[3] != 'c') {
      const uint32_t size = U16LE(h + 4);
      return Chunk(FrameStep::kSkip, pos, pos + 8, size, pos + 8 + padded(size), 0);
    }
    h = cursor.Peek(pos, 24);
    if (!h) return FrameStep{};
    const uint32_t size = U32LE(h + 8);
    const uint64_t frame = pos + 24 + U16LE(h + 12);
    const FrameStep::Kind kind = h[1] == '0' ? FrameStep::kKey : h[1] == '1' ? FrameStep::kDelta : FrameStep::kSkip;
    return Chunk(kind, pos, frame, size, frame + padded(size), U64LE(h + 16));
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat22Reader(int32_t portTag) { return Make<Format22Reader>(portTag); }

// FormatId 29: a 104-byte "FHDR" file header naming a 20-byte stream header
// and the first chunk; 28-byte chunk headers ("00db" key, "00dc" delta) with a
// microsecond clock, the frame right behind.
constexpr uint32_t kFormat29HeaderSize = 104;

bool ProbeFormat29(ProbeSource& s) {
  // The stream header at the offset stored at 40 names H.264.
  if (!BytesAre(s, 0, "FHDR"sv)) return Rejected("no \"FHDR\" at 0");
  uint32_t streamHeader;
  if (!U32LEAt(s, 40, streamHeader)) return Rejected("file header cut off");
  if (!BytesAre(s, uint64_t(streamHeader) + 16, "H264"sv)) return Rejected("stream header does not name H264");
  return true;
}

namespace {

class Format29Reader final : public ClockChunkReader {
 public:
  explicit Format29Reader(int32_t portTag) : ClockChunkReader(portTag, kMicrosecondsPerMs, kCarryRemainder) {}

 protected:
  // Larger values are damage, not pictures; the decoder takes the size from
  // the stream then.
  static constexpr uint32_t kMaxPictureSide = 16384;
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat29)) return false;
    uint8_t h[kFormat29HeaderSize];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header shorter than 104 bytes");
    uint8_t stream[20];
    if (!ReadExact(file, U32LE(h + 40), stream, sizeof stream)) return RejectHeader("stream header cut off");
    const uint32_t width = U32LE(stream + 4);
    const uint32_t height = U32LE(stream + 8);
    const bool plausible = width <= kMaxPictureSide && height <= kMaxPictureSide;
    codecKind_ = kCodecH264;
    width_ = plausible ? int32_t(width) : 0;
    height_ = plausible ? int32_t(height) : 0;
    firstStep_ = U32LE(h + 52);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 28);
    if (!h) return FrameStep{};
    if (!PrintableId(h)) return FrameStep::Bad();
    const FrameStep::Kind kind = BytesAre(h, "00db"sv)   ? FrameStep::kKey
                                 : BytesAre(h, "00dc"sv) ? FrameStep::kDelta
                                                         : FrameStep::kSkip;
    const uint64_t size = U32LE(h + 16);
    return Chunk(kind, pos, pos + 28, size, pos + 28 + size, U64LE(h + 20));
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat29Reader(int32_t portTag) { return Make<Format29Reader>(portTag); }

// FormatId 41: Motion JPEG behind a table of 16-byte records (frame offset,
// size, clock in 100 ns units) that follows a 16-byte file header.
constexpr uint32_t kFormat41Magic = 0xFFAAFFBB;
constexpr uint32_t kFormat41TableAt = 16;
constexpr uint32_t kFormat41RecordSize = 16;

bool ProbeFormat41(ProbeSource& s) {
  if (!U32LEIs(s, 0, kFormat41Magic)) return Rejected("no 0xFFAAFFBB at 0");
  return true;
}

namespace {

class Format41Reader final : public ClockChunkReader {
 public:
  explicit Format41Reader(int32_t portTag)
      : ClockChunkReader(portTag, kHundredNanosecondsPerMs, !kCarryRemainder, false) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat41)) return false;
    uint8_t h[8];
    if (!ReadExact(file, 0, h, sizeof h)) return RejectHeader("file header cut off");
    tableEnd_ = kFormat41TableAt + uint64_t(U32LE(h + 4)) * kFormat41RecordSize;
    codecKind_ = kCodecMjpeg;
    width_ = height_ = 0;
    frameBufferSize_ = 0x50000;
    firstStep_ = kFormat41TableAt;
    return true;
  }
  // Every JPEG picture is a key frame. A record with offset 0 ends the table;
  // one whose frame lies past the end of the file (or is empty, or larger
  // than any frame) is passed over.
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    if (pos >= tableEnd_) return FrameStep{};
    const uint8_t* r = cursor.Peek(pos, kFormat41RecordSize);
    if (!r || U32LE(r) == 0) return FrameStep{};
    const uint64_t offset = U32LE(r), size = U32LE(r + 4), next = pos + kFormat41RecordSize;
    const bool usable = size > 0 && size <= kMaxFrameSize && offset + size <= cursor.FileSize();
    if (!usable) return Chunk(FrameStep::kSkip, pos, pos, kFormat41RecordSize, next, 0);
    FrameStep frame = Chunk(FrameStep::kKey, pos, offset, size, next, U64LE(r + 8));
    frame.recordEnd = next;  // the frame lies elsewhere: the record is what the scan steps over
    return frame;
  }

 private:
  uint64_t tableEnd_ = 0;
};

}  // namespace

std::unique_ptr<FileReader> NewFormat41Reader(int32_t portTag) { return Make<Format41Reader>(portTag); }

// FormatId 44: a 1428-byte "DVR" file header, then 24-byte frame headers with
// a millisecond time that is the index time as it stands.
constexpr uint32_t kFormat44HeaderSize = 1428;

bool ProbeFormat44(ProbeSource& s) {
  if (!BytesAre(s, 14, "\xAA\xBB\xCC\xDD\xEE\xFF"sv)) return Rejected("no AA BB CC DD EE FF at 14");
  if (!BytesAre(s, 24, "DVR\0"sv)) return Rejected("no \"DVR\" at 24");
  if (!U32LEIs(s, kFormat44HeaderSize, 1)) return Rejected("first frame header does not begin with 1");
  return true;
}

namespace {

class Format44Reader final : public ClockChunkReader {
 public:
  explicit Format44Reader(int32_t portTag) : ClockChunkReader(portTag, 0, !kCarryRemainder) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat44)) return false;
    codecKind_ = kCodecH264;
    width_ = height_ = 0;
    firstStep_ = kFormat44HeaderSize;
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, 24);
    if (!h) return FrameStep{};
    const FrameStep::Kind kind = h[11] == 0 ? FrameStep::kKey : h[11] == 1 ? FrameStep::kDelta : FrameStep::kSkip;
    const uint64_t size = U32LE(h + 20);
    return Chunk(kind, pos, pos + 24, size, pos + 24 + size, U32LE(h + 12));
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat44Reader(int32_t portTag) { return Make<Format44Reader>(portTag); }

// FormatId 55: no file header; 60-byte headers beginning ">>>>" with the
// record's length (header included), the picture size and a microsecond
// clock.
constexpr uint16_t kFormat55HeaderSize = 60;

bool ProbeFormat55(ProbeSource& s) {
  // A second header at the distance stated in the first. A distance below the
  // header's own size would point back into the first header.
  if (!BytesAre(s, 0, ">>>>"sv)) return Rejected("no \">>>>\" at 0");
  uint16_t distance;
  if (!U16LEAt(s, 14, distance)) return Rejected("first header cut off");
  if (distance < kFormat55HeaderSize) return Rejected("first record shorter than its header");
  if (!BytesAre(s, distance, ">>>>"sv)) return Rejected("no \">>>>\" at the second header");
  return true;
}

namespace {

class Format55Reader final : public ClockChunkReader {
 public:
  explicit Format55Reader(int32_t portTag) : ClockChunkReader(portTag, kMicrosecondsPerMs, kCarryRemainder) {}

 protected:
  bool ParseHeader(File& file) override {
    if (!PassesProbe(file, &ProbeFormat55)) return false;
    uint8_t first[kFormat55HeaderSize];
    uint8_t second[kFormat55HeaderSize];
    if (!ReadExact(file, 0, first, sizeof first)) return RejectHeader("first header cut off");
    if (!ReadExact(file, U16LE(first + 14), second, sizeof second)) return RejectHeader("second header cut off");
    codecKind_ = kCodecH264;
    width_ = U16LE(second + 10);
    height_ = U16LE(second + 12);
    return true;
  }
  FrameStep ReadStep(ScanCursor& cursor, uint64_t pos) override {
    const uint8_t* h = cursor.Peek(pos, kFormat55HeaderSize);
    if (!h) return FrameStep{};
    const uint16_t length = U16LE(h + 14);
    if (!BytesAre(h, ">>>>"sv) || length < kFormat55HeaderSize) return FrameStep::Bad();
    const FrameStep::Kind kind = h[7] == 22 ? FrameStep::kKey : h[7] == 38 ? FrameStep::kDelta : FrameStep::kSkip;
    return Chunk(kind, pos, pos + kFormat55HeaderSize, length - kFormat55HeaderSize, pos + length, U64LE(h + 32));
  }
};

}  // namespace

std::unique_ptr<FileReader> NewFormat55Reader(int32_t portTag) { return Make<Format55Reader>(portTag); }

}  // namespace quorbel
