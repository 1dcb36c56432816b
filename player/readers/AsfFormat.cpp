// ASF recordings with MPEG-4 Part 2 or H.264 video. The header object names
// the video stream and the packet size; the data object holds fixed-size
// packets whose payloads carry pieces of media objects. A frame is one media
// object of the video stream, indexed from its first payload header to the
// end of its last payload; FixupFrame strips the headers in between again.
#include "player/readers/AsfFormat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"
#include "player/readers/ChunkedArray.h"
#include "player/readers/CodecKind.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;
using bytes::U16LE;
using bytes::U32LE;
using bytes::U64LE;

namespace {

// What the reader takes from an ASF header object.
struct AsfHeader {
  uint64_t size = 0;          // of the header object; the data object follows it
  uint32_t packetSize = 0;    // fixed size of the data packets; 0 without a file properties object
  uint32_t streamNumber = 0;  // of the first video stream
  uint32_t codec = 0;         // its compression code, as a FOURCC value
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> codecData;  // after the 40-byte bitmap header (at most 255 bytes)
};

constexpr std::string_view kHeaderObject = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
constexpr std::string_view kFileProperties = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kStreamProperties = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kVideoMedia = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
constexpr std::string_view kDataObject = "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;

constexpr uint64_t kMinHeader = 30;
constexpr uint64_t kMaxHeader = 0x10000;  // exclusive
constexpr size_t kObjectHeader = 24;
constexpr size_t kDataObjectHeader = 50;
constexpr int kMaxStreams = 128;
// Packets no smaller than the largest packet header, no larger than the
// muxers write.
constexpr uint32_t kMinPacketSize = 40;
constexpr uint32_t kMaxPacketSize = 0x10000;
// The frame clock: all frames at 0 until this many are indexed, then a step
// taken from the send times.
constexpr uint32_t kFramesBeforeStep = 500;
constexpr uint64_t kReadBlock = 1 << 20;  // bytes of packets read at once while indexing

// Within a stream properties object.
constexpr size_t kTypeSpecificLength = 64;
constexpr size_t kStreamFlags = 72;
constexpr size_t kTypeSpecific = 78;
// Within the video type-specific data.
constexpr size_t kFormatDataSize = 9;
constexpr size_t kBitmapHeader = 11;
constexpr size_t kBitmapHeaderSize = 40;
constexpr size_t kMaxFormatData = 296;  // exclusive: longer codec data is not kept
constexpr int64_t kMaxSide = 8192;

// The first video stream among the first 128 stream properties objects of
// the object at pos (size bytes); false when it is not one.
bool ReadVideoStream(const std::vector<uint8_t>& h, size_t pos, size_t size, AsfHeader& out) {
  const size_t end = pos + size;
  const size_t typeSpecific = pos + kTypeSpecific;
  if (typeSpecific + kBitmapHeader + kBitmapHeaderSize > end || !BytesAre(&h[pos + 24], kVideoMedia)) return false;
  const size_t typeSpecificLength = U32LE(&h[pos + kTypeSpecificLength]);
  const size_t formatData = U16LE(&h[typeSpecific + kFormatDataSize]);
  if (typeSpecificLength < kBitmapHeader + kBitmapHeaderSize || formatData < kBitmapHeaderSize) return false;
  const size_t bitmap = typeSpecific + kBitmapHeader;
  out.streamNumber = U16LE(&h[pos + kStreamFlags]) & 0x7F;
  // A negative height only says the rows run top-down; sizes no picture has
  // are left to the stream.
  const int64_t width = int32_t(U32LE(&h[bitmap + 4]));
  const int64_t height = std::abs(int64_t(int32_t(U32LE(&h[bitmap + 8]))));
  const bool plausible = width > 0 && width <= kMaxSide && height > 0 && height <= kMaxSide;
  out.width = plausible ? int32_t(width) : 0;
  out.height = plausible ? int32_t(height) : 0;
  out.codec = U32LE(&h[bitmap + 16]);
  out.codecData.clear();
  if (formatData > kBitmapHeaderSize && formatData < kMaxFormatData && bitmap + formatData <= end)
    out.codecData.assign(h.begin() + ptrdiff_t(bitmap + kBitmapHeaderSize), h.begin() + ptrdiff_t(bitmap + formatData));
  return true;
}

bool SupportedCodec(uint32_t codec) {
  return codec == bytes::FourCC("M4S2") || codec == bytes::FourCC("KDH4") || codec == bytes::FourCC("H265");
}

// Parses h, the whole header object. Null on success, else why it fails.
const char* ParseAsfHeader(const std::vector<uint8_t>& h, AsfHeader& header) {
  header = {};
  header.size = h.size();
  const uint32_t objects = U32LE(&h[24]);
  size_t pos = kMinHeader;
  int streams = 0;
  bool video = false;
  for (uint32_t i = 0; i < objects && pos + kObjectHeader <= h.size(); ++i) {
    const uint64_t size = U64LE(&h[pos + 16]);
    if (size < kObjectHeader || size > h.size() - pos) return "a header object's size runs past the header";
    if (BytesAre(&h[pos], kStreamProperties) && !video && ++streams <= kMaxStreams)
      video = ReadVideoStream(h, pos, size_t(size), header);
    if (BytesAre(&h[pos], kFileProperties) && size >= 104) {
      // Fixed-size packets: the smallest and the largest size agree.
      const uint32_t minimum = U32LE(&h[pos + 92]), maximum = U32LE(&h[pos + 96]);
      header.packetSize = minimum == maximum ? minimum : 0;
    }
    pos += size_t(size);
  }
  if (!video) return "no video stream with a bitmap header among the first 128 streams";
  if (!SupportedCodec(header.codec)) return "video codec is not M4S2, KDH4 or H265";
  return nullptr;
}

// Reads the whole header object (below 64 KiB) through s.
const char* ReadHeader(ProbeSource& s, AsfHeader& header) {
  uint8_t start[kMinHeader];
  if (!s.ReadExact(0, start, sizeof(start))) return "shorter than an ASF header object";
  if (!BytesAre(start, kHeaderObject)) return "no ASF header object at 0";
  const uint64_t size = U64LE(start + 16);
  if (size < kMinHeader || size >= kMaxHeader) return "ASF header object size out of range";
  std::vector<uint8_t> h(size_t(size), 0);
  if (!s.ReadExact(0, h.data(), h.size())) return "ASF header object runs past the end of the file";
  return ParseAsfHeader(h, header);
}

}  // namespace

bool ProbeFormat52(ProbeSource& s) {
  AsfHeader header;
  const char* why = ReadHeader(s, header);
  return why ? Rejected(why) : true;
}

namespace {

// Reads a field whose size the length-type code gives (0: absent, 1: byte,
// 2: word, 3: dword) from p[pos..limit).
bool Field(const uint8_t* p, size_t& pos, size_t limit, unsigned type, uint32_t& value) {
  static constexpr size_t kSize[4] = {0, 1, 2, 4};
  const size_t n = kSize[type & 3];
  if (n > limit - std::min(pos, limit)) return false;
  value = n == 0 ? 0 : n == 1 ? p[pos] : n == 2 ? U16LE(p + pos) : U32LE(p + pos);
  pos += n;
  return true;
}

// What a packet's header says about its payloads.
struct PacketRecord {
  uint64_t offset = 0;       // of the packet in the file
  uint32_t payloadsEnd = 0;  // within the packet: where the padding begins
  uint8_t firstPayload = 0;  // within the packet
  uint8_t propertyFlags = 0; // sizes of the payload header fields
  uint8_t lengthType = 0;    // of the payload length fields (multiple payloads)
  bool multiple = false;
  bool valid = false;
};

struct Payload {
  uint8_t streamByte = 0;  // stream number, key flag in bit 7
  uint32_t objectNumber = 0;
  uint32_t objectOffset = 0;
  uint32_t objectSize = 0;  // 0: not given (replicated data shorter than 4 bytes)
  bool compressed = false;  // a run of sub-payloads, which we do not read
  size_t data = 0;          // where the payload data starts, from the same origin as pos
  size_t length = 0;
};

// The payload header at p[pos..limit), limit being the end of the packet's
// payloads; pos moves past the payload's data.
bool ReadPayload(const uint8_t* p, size_t& pos, size_t limit, const PacketRecord& r, Payload& out) {
  if (pos >= limit) return false;
  const unsigned flags = r.propertyFlags;
  uint32_t streamNumber, replicated, length;
  // The stream number field is always one byte; other sizes are not ASF.
  if ((flags >> 6) != 1 || !Field(p, pos, limit, 1, streamNumber)) return false;
  out.streamByte = uint8_t(streamNumber);
  if (!Field(p, pos, limit, flags >> 4, out.objectNumber) || !Field(p, pos, limit, flags >> 2, out.objectOffset) ||
      !Field(p, pos, limit, flags, replicated) || replicated > limit - pos)
    return false;
  out.compressed = replicated == 1;
  out.objectSize = replicated >= 4 ? U32LE(p + pos) : 0;
  pos += replicated;
  if (r.multiple) {
    if (r.lengthType == 0 || !Field(p, pos, limit, r.lengthType, length) || length > limit - pos) return false;
  } else {
    length = uint32_t(limit - pos);
  }
  out.data = pos;
  out.length = length;
  pos += length;
  return true;
}

// Parses the packet header in p (packetSize bytes). Send time and duration
// are in milliseconds.
bool ReadPacketHeader(const uint8_t* p, uint32_t packetSize, PacketRecord& r, uint32_t& sendTime,
                      uint32_t& duration, uint32_t& payloads) {
  size_t pos = 0;
  const uint8_t first = p[0];
  if (first & 0x80) {
    // Error correction data: its length in the low four bits; other length
    // types are reserved.
    if (first & 0x60) return false;
    pos = 1 + (first & 0x0F);
  }
  if (pos + 2 > packetSize) return false;
  const uint8_t lengthFlags = p[pos];
  r.propertyFlags = p[pos + 1];
  pos += 2;
  if (lengthFlags & 0x80) return false;  // error correction flag where the length flags stand
  uint32_t packetLength, sequence, padding, time;
  if (!Field(p, pos, packetSize, lengthFlags >> 5, packetLength) || !Field(p, pos, packetSize, lengthFlags >> 1, sequence) ||
      !Field(p, pos, packetSize, lengthFlags >> 3, padding) || !Field(p, pos, packetSize, 3, time) ||
      !Field(p, pos, packetSize, 2, duration))
    return false;
  sendTime = time;
  // A packet length below the packet size leaves the rest as padding.
  if ((lengthFlags >> 5) & 3) {
    if (packetLength > packetSize || packetLength < pos) return false;
    padding += packetSize - packetLength;
  }
  r.multiple = lengthFlags & 1;
  payloads = 1;
  if (r.multiple) {
    uint32_t payloadFlags;
    if (!Field(p, pos, packetSize, 1, payloadFlags)) return false;
    payloads = payloadFlags & 0x3F;
    r.lengthType = uint8_t(payloadFlags >> 6);
  }
  if (padding > packetSize - pos) return false;
  r.firstPayload = uint8_t(pos);
  r.payloadsEnd = packetSize - padding;
  r.valid = true;
  return true;
}

class Format52Reader final : public FileReader {
 public:
  explicit Format52Reader(int32_t portTag) : FileReader(portTag) {}

  void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry) override;

 protected:
  bool ParseHeader(platform::File& file) override;
  void ScanFrames(platform::File& file, uint64_t fileSize) override;
  void ReleaseFormat() override {
    packets_.Clear();
    packetCount_.store(0, std::memory_order_relaxed);
  }

 private:
  // The media object being collected.
  struct OpenFrame {
    bool open = false;
    uint64_t start = 0;  // file offset of its first payload header
    uint64_t end = 0;    // just past its last payload
    uint32_t objectNumber = 0;
    uint32_t objectSize = 0;
    uint32_t collected = 0;
    bool key = false;
  };
  struct Pending {
    uint64_t offset;
    uint32_t size;
    bool key;
  };

  void TakePayload(const Payload& p, uint64_t headerAt, uint64_t dataAt);
  void CloseFrame();
  bool Emit(uint64_t offset, uint32_t size, bool key);
  bool SetStep(uint32_t clockEnd);

  AsfHeader header_;
  uint64_t packetsStart_ = 0;
  ChunkedArray<PacketRecord> packets_;
  std::atomic<uint32_t> packetCount_{0};

  // Index thread only.
  OpenFrame frame_;
  std::vector<Pending> pending_;  // indexed frames held back until the step is known
  bool keySeen_ = false;
  bool stepKnown_ = false;
  bool stopped_ = false;
  uint32_t step_ = 0;
  uint32_t indexed_ = 0;
};

bool Format52Reader::ParseHeader(platform::File& file) {
  FileProbeSource source(file);
  if (const char* why = ReadHeader(source, header_)) return RejectHeader(why);
  if (header_.packetSize < kMinPacketSize || header_.packetSize > kMaxPacketSize)
    return RejectHeader("no fixed data packet size in the file properties");
  codecKind_ = header_.codec == bytes::FourCC("M4S2") ? kCodecMpeg4 : kCodecH264;
  width_ = header_.width;
  height_ = header_.height;
  packetsStart_ = header_.size + kDataObjectHeader;
  return true;
}

void Format52Reader::ScanFrames(platform::File& file, uint64_t fileSize) {
  frame_ = {};
  pending_.clear();
  keySeen_ = stepKnown_ = stopped_ = false;
  step_ = indexed_ = 0;

  uint8_t data[kDataObjectHeader];
  if (file.ReadAt(header_.size, data, sizeof(data)) != sizeof(data) || !BytesAre(data, kDataObject)) return;
  // Packets end with the data object (an index object may follow) and with
  // the count it gives, where it gives them.
  const uint64_t dataSize = U64LE(data + 16);
  uint64_t end = fileSize;
  if (dataSize >= kDataObjectHeader && dataSize <= fileSize - header_.size) end = header_.size + dataSize;
  const uint32_t packetSize = header_.packetSize;
  uint64_t packets = end > packetsStart_ ? (end - packetsStart_) / packetSize : 0;
  if (const uint64_t count = U64LE(data + 40); count != 0) packets = std::min(packets, count);

  // Packets are read a block at a time; a short read leaves the whole
  // packets it holds.
  const uint64_t perBlock = std::max<uint64_t>(1, kReadBlock / packetSize);
  std::vector<uint8_t> block(size_t(perBlock * packetSize));
  uint64_t blockFirst = 0, blockPackets = 0;
  uint32_t lastClockEnd = 0;
  for (uint64_t i = 0; i < packets && !stopped_; ++i) {
    const uint64_t offset = packetsStart_ + i * packetSize;
    if (i >= blockFirst + blockPackets) {
      blockFirst = i;
      blockPackets = file.ReadAt(offset, block.data(), size_t(std::min(perBlock, packets - i) * packetSize)) / packetSize;
    }
    if (i >= blockFirst + blockPackets || !packets_.Reserve(size_t(i))) break;
    const uint8_t* packet = block.data() + (i - blockFirst) * packetSize;
    PacketRecord r;
    r.offset = offset;
    uint32_t sendTime = 0, duration = 0, payloads = 0;
    const bool headerOk = ReadPacketHeader(packet, packetSize, r, sendTime, duration, payloads);
    // The record is published before any frame reaching into the packet.
    packets_[size_t(i)] = r;
    packetCount_.store(uint32_t(i + 1), std::memory_order_release);
    bool damaged = !headerOk;
    size_t pos = r.firstPayload;
    for (uint32_t n = 0; headerOk && n < payloads; ++n) {
      Payload p;
      const size_t at = pos;
      if (!ReadPayload(packet, pos, r.payloadsEnd, r, p)) {
        damaged = true;
        break;
      }
      TakePayload(p, offset + at, offset + p.data);
    }
    if (damaged) {
      // The open frame ends here (kept if whole); pieces of objects that
      // continue past the packet are skipped as they come.
      CloseFrame();
      NoteSkipped(offset, packetSize);
      continue;
    }
    lastClockEnd = sendTime + duration;
    if (!stepKnown_ && indexed_ > kFramesBeforeStep && !SetStep(lastClockEnd)) return;
  }
  if (stopped_) return;
  // The last object ends with the last packet.
  CloseFrame();
  if (stopped_) return;
  if (!stepKnown_ && indexed_ > kFramesBeforeStep) {
    SetStep(lastClockEnd);
    return;
  }
  // Fewer frames than the step needs keep time 0.
  for (const Pending& f : pending_)
    if (!AddOwnClockEntry(f.offset, f.size, 0, !f.key)) return;
}

void Format52Reader::TakePayload(const Payload& p, uint64_t headerAt, uint64_t dataAt) {
  if ((p.streamByte & 0x7F) != header_.streamNumber || p.compressed) {
    CloseFrame();
    return;
  }
  const uint64_t dataEnd = dataAt + p.length;
  if (frame_.open && p.objectNumber == frame_.objectNumber) {
    if (p.objectOffset != frame_.collected) {
      // A piece went missing in between: the object is incomplete.
      NoteSkipped(frame_.start, dataEnd - frame_.start);
      frame_ = {};
      return;
    }
    frame_.end = dataEnd;
    frame_.collected += uint32_t(p.length);
    return;
  }
  CloseFrame();
  if (p.objectOffset != 0) {
    // The rest of an object whose start we did not take.
    NoteSkipped(headerAt, dataEnd - headerAt);
    return;
  }
  frame_ = {true, headerAt, dataEnd, p.objectNumber, p.objectSize, uint32_t(p.length), (p.streamByte & 0x80) != 0};
}

void Format52Reader::CloseFrame() {
  if (!frame_.open) return;
  const OpenFrame f = frame_;
  frame_ = {};
  if (f.objectSize != 0 && f.collected != f.objectSize) {
    NoteSkipped(f.start, f.end - f.start);
    return;
  }
  if (f.end - f.start > kMaxFrameSize) {
    NoteSkipped(f.start, f.end - f.start);
    return;
  }
  if (!Emit(f.start, uint32_t(f.end - f.start), f.key)) stopped_ = true;
}

// Frames go to the index at once when the step is known; before that they
// wait, so that the player never sees an entry's time change.
bool Format52Reader::Emit(uint64_t offset, uint32_t size, bool key) {
  if (!keySeen_ && !key) return true;  // the index starts at a key frame
  keySeen_ = true;
  ++indexed_;
  if (stepKnown_) return AddOwnClockEntry(offset, size, (indexed_ - 1) * step_, !key);
  pending_.push_back({offset, size, key});
  return !StopRequested();
}

bool Format52Reader::SetStep(uint32_t clockEnd) {
  stepKnown_ = true;
  step_ = uint32_t(std::floor(double(clockEnd) / double(indexed_) + 0.4999));
  uint32_t time = 0;
  for (const Pending& f : pending_) {
    if (!AddOwnClockEntry(f.offset, f.size, time, !f.key)) return false;
    time += step_;
  }
  pending_ = {};
  return true;
}

void Format52Reader::FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry) {
  const uint32_t packetSize = header_.packetSize;
  const uint64_t start = entry.offset, end = uint64_t(entry.offset) + size;
  uint32_t out = 0;
  if (start >= packetsStart_) {
    const uint32_t parsed = packetCount_.load(std::memory_order_acquire);
    uint64_t i = (start - packetsStart_) / packetSize;
    uint64_t pos = start;
    for (; pos < end && i < parsed; ++i) {
      const PacketRecord& r = packets_[size_t(i)];
      if (!r.valid) break;
      const uint64_t payloadsEnd = std::min(end, r.offset + r.payloadsEnd);
      pos = std::max(pos, r.offset + r.firstPayload);
      // Offsets from the buffer's start; the copy never overtakes the reading.
      size_t at = size_t(pos - start);
      const size_t limit = size_t(std::max(payloadsEnd, pos) - start);
      Payload p;
      while (at < limit && ReadPayload(buffer, at, limit, r, p)) {
        std::memmove(buffer + out, buffer + p.data, p.length);
        out += uint32_t(p.length);
      }
      pos = r.offset + packetSize;
    }
  }
  // Encoders writing ASF put the sequence headers in the codec data only;
  // key frames get them in front, where the decoder looks for them.
  const uint32_t extra = uint32_t(header_.codecData.size());
  if (entry.framesSinceKey == 0 && extra > 0 && out + extra <= capacity) {
    std::memmove(buffer + extra, buffer, out);
    std::memcpy(buffer, header_.codecData.data(), extra);
    out += extra;
  }
  size = out;
}

}  // namespace

std::unique_ptr<FileReader> NewFormat52Reader(int32_t portTag) { return std::make_unique<Format52Reader>(portTag); }

}  // namespace quorbel
