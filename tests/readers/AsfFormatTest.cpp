// The ASF reader (FormatId 52): muxer-written files of every variant, and hand-built headers and packets for the layout's edge cases.
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "platform/ByteOrder.h"
#include "player/readers/AsfFormat.h"
#include "player/readers/CodecKind.h"
#include "tests/readers/ReaderTestSupport.h"
#include "tools/samplegen/IndexTable.h"
#include "tools/samplegen/VideoEncoder.h"

using namespace readertest;
using namespace std::literals;

namespace {

// Format id passed to Options and OpenIndexed for ASF.
constexpr int kAsf = 52;

// --- Files written by libavformat's asf muxer ---------------------------------

struct MuxedCase {
  // One muxed variant: frame count, video codec, audio stream count and packet size, where 0 takes
  // the muxer's.
  const char* name;
  int frames;
  bool h264;
  int audioStreams;
  uint32_t packetSize;
};
void PrintTo(const MuxedCase& c, std::ostream* os) { *os << c.name; }

class AsfMuxed : public ::testing::TestWithParam<MuxedCase> {
 protected:
  TempDir dir_;
};

TEST_P(AsfMuxed, IndexesEveryFrameAndHandsOverTheEncodedBytes) {
  const MuxedCase c = GetParam();
  const std::string path = dir_.File("rec.asf");
  samplegen::RecordingOptions o = Options(kAsf, c.frames);
  o.asfH264 = c.h264;
  o.asfAudioStreams = c.audioStreams;
  o.asfPacketSize = c.packetSize;
  // The recording repeats 24 encoded frames; each written frame's sourceIndex says which one it
  // carries.
  o.uniqueFrames = 24;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  ASSERT_EQ(written.index.size(), size_t(c.frames));

  auto reader = OpenIndexed(kAsf, path);
  ASSERT_TRUE(reader);
  // The muxed video is 176 by 144 in every variant.
  EXPECT_EQ(reader->CodecKindOf(), c.h264 ? quorbel::kCodecH264 : quorbel::kCodecMpeg4);
  EXPECT_EQ(reader->Width(), 176);
  EXPECT_EQ(reader->Height(), 144);
  // An undamaged file skips no bytes.
  EXPECT_EQ(reader->SkippedBytes(), 0u);
  ASSERT_EQ(reader->TotalFrames(), written.index.size());
  for (size_t i = 0; i < written.index.size(); ++i) {
    const quorbel::IndexEntry e = reader->Entry(uint32_t(i));
    EXPECT_EQ(e.offset, written.index[i].offset) << i;
    EXPECT_EQ(e.size, written.index[i].size) << i;
    // A frame counts as key when framesSinceKey is 0, and keys fall on every 12th frame.
    EXPECT_EQ(e.framesSinceKey == 0, written.index[i].key) << i;
    EXPECT_EQ(e.framesSinceKey == 0, i % 12 == 0) << i;
    // Up to 500 frames every time is 0; past that, 40 ms steps from 0.
    EXPECT_EQ(e.time, c.frames > 500 ? 40 * i : 0) << i;
    EXPECT_EQ(e.time, written.index[i].time) << i;
  }
  // Duration is the last frame's time: 600 frames give 40 * 599 = 23960, while 30 or 400 frames
  // give 0.
  EXPECT_EQ(reader->Duration(), c.frames > 500 ? 40u * (c.frames - 1) : 0u);
  // 40 ms steps make 25 frames per second.
  EXPECT_FLOAT_EQ(reader->FrameRate(), 25.0f);

  // The decoder gets exactly what the encoder made, headers stripped. The
  // encoder is deterministic, so encoding again gives the same frames.
  samplegen::EncodeOptions enc;
  enc.codec = c.h264 ? samplegen::Codec::H264 : samplegen::Codec::MPEG4;
  enc.width = o.width;
  enc.height = o.height;
  enc.gop = o.gop;
  // Matches uniqueFrames, so every sourceIndex is a valid index into these frames.
  enc.frames = 24;
  enc.keepSources = false;
  const samplegen::EncodedVideo video = samplegen::EncodeVideo(enc);
  ASSERT_TRUE(video.error.empty()) << video.error;
  const std::vector<ReadFrame> read = ReadAll(*reader);
  ASSERT_EQ(read.size(), written.index.size());
  for (size_t i = 0; i < read.size(); ++i) {
    // Each read frame is compared by size and checksum with the source frame it was written from.
    const std::vector<uint8_t>& frame = video.frames[size_t(written.index[i].sourceIndex)].data;
    EXPECT_EQ(read[i].size, frame.size()) << i;
    EXPECT_EQ(read[i].adler32, samplegen::Adler32(frame.data(), frame.size())) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, AsfMuxed,
    ::testing::Values(MuxedCase{"Mpeg4", 30, false, 0, 0}, MuxedCase{"H264", 30, true, 0, 0},
                      // Audio payloads share packets with the video and close its frames.
                      MuxedCase{"TwoAudioStreamsFirst", 30, false, 2, 0},
                      // Every frame split over single-payload packets.
                      MuxedCase{"SmallPackets", 30, true, 1, 100},
                      MuxedCase{"Frames400", 400, false, 0, 0}, MuxedCase{"Frames600", 600, false, 1, 0}),
    [](const ::testing::TestParamInfo<MuxedCase>& info) { return std::string(info.param.name); });

// Frames read while the index thread is still adding them (the first 500
// are held back until their times are known), through packet records the
// index thread is still writing; then a close in the middle of indexing and a
// fresh open of the same reader.
TEST(AsfConcurrentIndex, ReadsFollowTheIndexAndCloseStopsIt) {
  TempDir dir;
  const std::string path = dir.File("many.asf");
  // 20000 small frames in 200-byte packets with an audio stream make a long index, so reading
  // starts while indexing is still running.
  samplegen::RecordingOptions o = Options(kAsf, 20000);
  o.width = o.height = 32;
  o.uniqueFrames = 12;
  o.asfAudioStreams = 1;
  o.asfPacketSize = 200;
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  samplegen::EncodeOptions enc;
  enc.width = enc.height = 32;
  enc.frames = 12;
  enc.keepSources = false;
  const samplegen::EncodedVideo video = samplegen::EncodeVideo(enc);
  ASSERT_TRUE(video.error.empty()) << video.error;

  auto reader = quorbel::NewFormat52Reader(3);
  ASSERT_TRUE(reader->Open(path, &OnIndexComplete, 1));
  // A two-minute deadline keeps a stalled index from hanging the test; the count check after the
  // loop then fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  size_t n = 0;
  while (n < written.index.size() && std::chrono::steady_clock::now() < deadline) {
    uint32_t size = 0, time = 0;
    bool key = false;
    const uint8_t* data = reader->ReadNextFrame(size, key, time);
    // With no frame ready, kReaderNoFrame is the only allowed error; the loop ends once indexing
    // has stopped and every indexed frame has been read, and otherwise yields and tries again.
    if (!data) {
      ASSERT_EQ(reader->LastError(), quorbel::kReaderNoFrame);
      if (!reader->Indexing() && n >= reader->TotalFrames()) break;
      std::this_thread::yield();
      continue;
    }
    const std::vector<uint8_t>& frame = video.frames[size_t(written.index[n].sourceIndex)].data;
    // Time, key flag, size and checksum must match written frame n, in order.
    ASSERT_EQ(time, written.index[n].time) << n;
    ASSERT_EQ(key, written.index[n].key) << n;
    ASSERT_EQ(size, frame.size()) << n;
    ASSERT_EQ(samplegen::Adler32(data, size), samplegen::Adler32(frame.data(), frame.size())) << n;
    ++n;
  }
  EXPECT_EQ(n, written.index.size());

  // Each round closes the reader while its index may still be running and reopens the same object
  // on the same file.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(reader->Close(), 1);
    ASSERT_TRUE(reader->Open(path, &OnIndexComplete, 1));
    uint32_t size = 0, time = 0;
    bool key = false;
    while (reader->Indexing() && reader->TotalFrames() == 0) std::this_thread::yield();
    if (reader->TotalFrames() > 0) {
      EXPECT_TRUE(reader->ReadNextFrame(size, key, time));
    }
  }
  // After the last reopen the index must finish with all 20000 frames and the last frame's time.
  reader->WaitForIndex();
  EXPECT_EQ(reader->TotalFrames(), written.index.size());
  EXPECT_EQ(reader->Entry(19999).time, written.index.back().time);
}

// --- Hand-built files ---------------------------------------------------------

constexpr std::string_view kHeaderObject = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
constexpr std::string_view kFileProperties = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kStreamProperties = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kVideoMedia = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
constexpr std::string_view kAudioMedia = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
constexpr std::string_view kDataObject = "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
// Every hand-built packet is padded to this many bytes, and FileProperties declares it.
constexpr uint32_t kPacketSize = 256;

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
// value in n little-endian bytes (n = 0 writes nothing).
void Put(Bytes& b, uint64_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(value >> (8 * i)));
}
// Maps a length-type code to its byte count: 0, 1 and 2 stand for themselves, and 3 means 4 bytes.
size_t FieldSize(unsigned type) { return type == 3 ? 4 : type; }

// Wraps a body in an object: a 16-byte identifier and an 8-byte size that counts this 24-byte
// header too, so an 80-byte body gives a size of 104.
Bytes Object(std::string_view guid, const Bytes& body) {
  Bytes b;
  Put(b, guid);
  Put(b, 24 + body.size(), 8);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Every other file property stays zero; only the packet size fields at 68 and 72 are set.
Bytes FileProperties(uint32_t packetSize) {
  Bytes body(80, 0);
  bytes::PutU32LE(&body[68], packetSize);  // smallest and largest packet
  bytes::PutU32LE(&body[72], packetSize);
  return Object(kFileProperties, body);
}

// Video stream-properties object: media identifier, zeroed error-correction type and time offset,
// then type-specific data whose format block is 40 bytes plus codecData, ending in the
// four-character codec code, 20 zero bytes and the codec data.
Bytes VideoStream(uint16_t number, std::string_view codec, const Bytes& codecData = {}) {
  Bytes body;
  Put(body, kVideoMedia);
  body.resize(body.size() + 16 + 8);  // error correction type, time offset
  const size_t formatData = 40 + codecData.size();
  // Type-specific length: 11 bytes of width, height, a flag byte and format size, plus the format
  // block; with 21 bytes of codec data that is 11 + 61 = 72.
  Put(body, 11 + formatData, 4);
  Put(body, 0, 4);
  Put(body, number, 2);
  Put(body, 0, 4);
  Put(body, 176, 4), Put(body, 144, 4), Put(body, 2, 1), Put(body, formatData, 2);
  // Format block: its own size, width, height, 1 plane and 24 bits per pixel before the codec
  // code.
  Put(body, formatData, 4), Put(body, 176, 4), Put(body, 144, 4), Put(body, 1, 2), Put(body, 24, 2);
  Put(body, codec);
  body.resize(body.size() + 20);
  body.insert(body.end(), codecData.begin(), codecData.end());
  return Object(kStreamProperties, body);
}

// Audio stream-properties object whose 18 type-specific bytes are format tag, channels, 8000
// samples per second, 16000 bytes per second, block alignment 2, 16 bits and no extra data.
Bytes AudioStream(uint16_t number) {
  Bytes body;
  Put(body, kAudioMedia);
  body.resize(body.size() + 24);
  Put(body, 18, 4), Put(body, 0, 4), Put(body, number, 2), Put(body, 0, 4);
  Put(body, 1, 2), Put(body, 1, 2), Put(body, 8000, 4), Put(body, 16000, 4), Put(body, 2, 2), Put(body, 16, 2);
  Put(body, 0, 2);
  return Object(kStreamProperties, body);
}

// A header object around objects, grown to exactly totalSize bytes with an
// object of no known kind when totalSize is given.
Bytes HeaderObject(std::vector<Bytes> objects, size_t totalSize = 0) {
  // Starts at 30 bytes for the header object's own fields: identifier, size, object count and two
  // reserved bytes.
  size_t size = 30;
  for (const Bytes& o : objects) size += o.size();
  if (totalSize > size) {
    // The filler object's 24-byte header counts towards totalSize, so with 300 bytes of objects
    // and a total of 0xFFFF its body is 65535 - 330 - 24 = 65181 bytes.
    Bytes filler(totalSize - size - 24, 0);
    objects.push_back(Object("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"sv, filler));
    size = totalSize;
  }
  Bytes b;
  Put(b, kHeaderObject);
  Put(b, size, 8);
  Put(b, objects.size(), 4);
  Put(b, 0x0201, 2);
  for (const Bytes& o : objects) b.insert(b.end(), o.begin(), o.end());
  return b;
}

// How a packet spells its fields: the length-type codes (0 absent, 1 byte,
// 2 word, 3 dword).
struct PacketFlags {
  // Three error-correction bytes in front of the packet's flags.
  bool errorCorrection = true;
  // The padding field defaults to one byte, since a packet with spare room needs a field to state
  // it.
  unsigned packetLength = 0, sequence = 0, padding = 1;
  // objectOffset 3 gives a 4-byte offset field.
  unsigned objectNumber = 1, objectOffset = 3, replicated = 1;
  unsigned payloadLength = 2;  // multiple payloads only
  uint32_t unstatedPadding = 0;  // with a packet length field: bytes past the stated length
};

// One payload: stream number (the key flag shares its byte as bit 7), object number, this piece's
// offset within the object, the object's full size and the piece's bytes.
struct PayloadSpec {
  uint8_t stream;
  bool key;
  uint32_t object;
  uint32_t offset;
  uint32_t objectSize;
  Bytes data;
};

// A data object written packet by packet; remembers where each payload's
// header and data landed.
class DataObject {
 public:
  // Keeps the header object bytes and reserves the 50 data-object header bytes that File() fills
  // in once the packet count is known.
  explicit DataObject(Bytes header) : file_(std::move(header)) {
    headerSize_ = file_.size();
    file_.resize(file_.size() + 50);
  }

  // Appends one kPacketSize packet built from the flags and payloads, and records each payload's
  // header and end offsets in the whole file; multiple adds the payload-count byte and per-payload
  // length fields.
  void Packet(const PacketFlags& f, const std::vector<PayloadSpec>& payloads, bool multiple) {
    const size_t start = file_.size();
    packetStarts_.push_back(start);
    Bytes p;
    if (f.errorCorrection) Put(p, "\x82\x00\x00"sv);
    // Error-correction bytes, two flag bytes, the three variable fields, 4-byte send time and
    // 2-byte duration, and the count byte; with default flags a single 200-byte payload needs 12 +
    // (1 + 1 + 4 + 1 + 8 + 200) = 227 bytes, leaving 29 of padding.
    size_t header = p.size() + 2 + FieldSize(f.packetLength) + FieldSize(f.sequence) + FieldSize(f.padding) + 6 +
                    (multiple ? 1 : 0);
    size_t used = header;
    for (const PayloadSpec& s : payloads)
      used += 1 + FieldSize(f.objectNumber) + FieldSize(f.objectOffset) + FieldSize(f.replicated) + 8 +
              (multiple ? FieldSize(f.payloadLength) : 0) + s.data.size();
    // Padding only fills up to the stated length; the unstatedPadding bytes past it are zeros
    // added by the final resize.
    const size_t stated = kPacketSize - f.unstatedPadding;
    ASSERT_LE(used, stated);
    const size_t padding = stated - used;
    ASSERT_TRUE(padding == 0 || f.padding != 0);
    // Bit 0 multiple payloads, bits 1-2 sequence type, 3-4 padding type, 5-6 packet-length type;
    // default flags with one payload give 0x08.
    p.push_back(uint8_t((multiple ? 1 : 0) | (f.sequence << 1) | (f.padding << 3) | (f.packetLength << 5)));
    // Replicated-data, offset and object-number types fill bits 0-5; 1 << 6 makes the stream
    // number one byte, matching the single stream byte each payload starts with.
    p.push_back(uint8_t(f.replicated | (f.objectOffset << 2) | (f.objectNumber << 4) | (1 << 6)));
    Put(p, stated, FieldSize(f.packetLength));
    Put(p, 7, FieldSize(f.sequence));
    Put(p, padding, FieldSize(f.padding));
    Put(p, 1000, 4);
    Put(p, 40, 2);
    // Payload count in the low six bits, payload-length type in the top two.
    if (multiple) p.push_back(uint8_t(payloads.size() | (f.payloadLength << 6)));
    for (const PayloadSpec& s : payloads) {
      // File offset of the payload's stream byte, where a frame's index entry starts.
      headers_.push_back(start + p.size());
      p.push_back(uint8_t(s.stream | (s.key ? 0x80 : 0)));
      Put(p, s.object, FieldSize(f.objectNumber));
      Put(p, s.offset, FieldSize(f.objectOffset));
      // Replicated data is 8 bytes: the object's size and four zero bytes.
      Put(p, 8, FieldSize(f.replicated));
      Put(p, s.objectSize, 4);
      Put(p, 0, 4);
      if (multiple) Put(p, s.data.size(), FieldSize(f.payloadLength));
      p.insert(p.end(), s.data.begin(), s.data.end());
      // Offset just past the payload's data.
      ends_.push_back(start + p.size());
    }
    // Zero-fills the padding and any unstated padding up to the full packet size.
    p.resize(kPacketSize, 0);
    file_.insert(file_.end(), p.begin(), p.end());
    ++packets_;
  }

  // The finished file.
  Bytes File() {
    Bytes data;
    Put(data, kDataObject);
    // Size counted from the data object's start: 50 header bytes plus every packet, so 4 packets
    // give 50 + 1024 = 1074.
    Put(data, file_.size() - headerSize_, 8);
    data.resize(40, 0);
    // Packet count at offset 40, then the two bytes that close the 50-byte header.
    Put(data, packets_, 8);
    Put(data, 0x0101, 2);
    std::copy(data.begin(), data.end(), file_.begin() + ptrdiff_t(headerSize_));
    return file_;
  }
  // Where payload n's header starts and its data ends.
  size_t HeaderAt(size_t n) const { return headers_[n]; }
  size_t EndOf(size_t n) const { return ends_[n]; }
  // File offset of packet n's first byte.
  size_t PacketAt(size_t n) const { return packetStarts_[n]; }

 private:
  // Header object, data-object header, then the packets, in file order.
  Bytes file_;
  size_t headerSize_ = 0;
  uint64_t packets_ = 0;
  std::vector<size_t> headers_, ends_, packetStarts_;
};

// Deterministic bytes seed, seed + 7, seed + 14 and so on, wrapping at 256.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

class AsfHandBuilt : public ::testing::Test {
 protected:
  // Each call overwrites the same file in the fixture's directory.
  std::unique_ptr<quorbel::FileReader> Open(const Bytes& file, int32_t* error = nullptr) {
    const std::string path = dir_.File("hand.asf");
    WriteBytes(path, file);
    return OpenIndexed(kAsf, path, error);
  }
  // Runs the format probe on the bytes in memory, without opening a reader.
  static bool Probe(const Bytes& file) {
    quorbel::MemoryProbeSource source(file);
    return quorbel::ProbeFormat52(source);
  }
  TempDir dir_;
};

struct FlagsCase {
  const char* name;
  PacketFlags flags;
};
void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }
class AsfPacketFields : public AsfHandBuilt, public ::testing::WithParamInterface<FlagsCase> {};

// Four objects of the video stream (2) with an audio payload (1) between
// them: one split over two single-payload packets, two sharing a packet with
// the audio, one left open at the end.
TEST_P(AsfPacketFields, FramesAreTheMediaObjectsWhateverTheFieldSizes) {
  const PacketFlags f = GetParam().flags;
  DataObject d(HeaderObject({FileProperties(kPacketSize), AudioStream(1), VideoStream(2, "M4S2")}));
  const Bytes a = Pattern(400, 1), b = Pattern(30, 2), c = Pattern(50, 3), e = Pattern(20, 4);
  // Object 5 is 400 bytes split at 200 over two single-payload packets.
  d.Packet(f, {{2, true, 5, 0, 400, Bytes(a.begin(), a.begin() + 200)}}, false);
  d.Packet(f, {{2, true, 5, 200, 400, Bytes(a.begin() + 200, a.end())}}, false);
  // The audio payload between objects 6 and 7 must join neither frame.
  d.Packet(f, {{2, false, 6, 0, 30, b}, {1, false, 9, 0, 10, Pattern(10, 9)}, {2, false, 7, 0, 50, c}}, true);
  d.Packet(f, {{2, false, 8, 0, 20, e}}, true);
  auto reader = Open(d.File());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->SkippedBytes(), 0u);
  ASSERT_EQ(reader->TotalFrames(), 4u);
  // Payload headers are numbered 0-1 for object 5, 2 for object 6, 3 for the audio, 4 for object 7
  // and 5 for object 8; an entry runs from its first payload header to its last payload's data
  // end, so frame 0's entry also spans the second packet's header bytes while its read size is the
  // 400 data bytes.
  const size_t frameStart[] = {d.HeaderAt(0), d.HeaderAt(2), d.HeaderAt(4), d.HeaderAt(5)};
  const size_t frameEnd[] = {d.EndOf(1), d.EndOf(2), d.EndOf(4), d.EndOf(5)};
  const Bytes* data[] = {&a, &b, &c, &e};
  const std::vector<ReadFrame> read = ReadAll(*reader);
  ASSERT_EQ(read.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(reader->Entry(i).offset, frameStart[i]) << i;
    EXPECT_EQ(reader->Entry(i).size, frameEnd[i] - frameStart[i]) << i;
    // Only object 5 is marked key, so the counts run 0 to 3.
    EXPECT_EQ(reader->Entry(i).framesSinceKey, i) << i;
    EXPECT_EQ(reader->Entry(i).time, 0u) << i;
    EXPECT_EQ(read[i].size, data[i]->size()) << i;
    EXPECT_EQ(read[i].adler32, samplegen::Adler32(data[i]->data(), data[i]->size())) << i;
  }
}

// Fields follow PacketFlags order, errorCorrection through unstatedPadding; in the dword case the
// first packet needs 23 + 218 = 241 of its 247 stated bytes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AsfPacketFields,
    ::testing::Values(FlagsCase{"AsMuxersWriteThem", PacketFlags{}},
                      FlagsCase{"NoErrorCorrectionWordFields", PacketFlags{false, 2, 2, 2, 2, 2, 2, 1, 0}},
                      FlagsCase{"DwordFieldsAndPaddingPastTheStatedLength", PacketFlags{true, 3, 3, 3, 3, 1, 3, 3, 9}},
                      FlagsCase{"ByteFieldsAndPacketLength", PacketFlags{true, 1, 1, 1, 1, 1, 1, 1, 1}},
                      FlagsCase{"WordObjectNumberByteOffset", PacketFlags{true, 0, 0, 2, 2, 1, 3, 2, 0}}),
    [](const ::testing::TestParamInfo<FlagsCase>& info) { return std::string(info.param.name); });

TEST_F(AsfHandBuilt, TheVideoStreamMayBeTheHundredTwentyEighthButNotLater) {
  // 127 audio streams make the video the 128th stream-properties object and 128 make it the 129th;
  // probe and open must agree.
  for (int before : {127, 128}) {
    std::vector<Bytes> objects{FileProperties(kPacketSize)};
    // Stream numbers cycle through 1 to 127.
    for (int i = 0; i < before; ++i) objects.push_back(AudioStream(uint16_t(1 + i % 127)));
    objects.push_back(VideoStream(5, "M4S2"));
    DataObject d(HeaderObject(objects));
    d.Packet({}, {{5, true, 1, 0, 100, Pattern(100, 1)}}, true);
    const Bytes file = d.File();
    int32_t error = 0;
    auto reader = Open(file, &error);
    EXPECT_EQ(Probe(file), before == 127) << before;
    EXPECT_EQ(reader != nullptr, before == 127) << before;
    if (reader) EXPECT_EQ(reader->TotalFrames(), 1u);
    else EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
  }
}

TEST_F(AsfHandBuilt, HeaderObjectsBelowSixtyFourKibOnly) {
  // The filler makes the header object exactly this size: 0xFFFF opens, 0x10000 is refused.
  for (size_t size : {size_t(0xFFFF), size_t(0x10000)}) {
    DataObject d(HeaderObject({FileProperties(kPacketSize), VideoStream(1, "M4S2")}, size));
    d.Packet({}, {{1, true, 1, 0, 100, Pattern(100, 1)}}, true);
    const Bytes file = d.File();
    EXPECT_EQ(Probe(file), size < 0x10000) << size;
    EXPECT_EQ(Open(file) != nullptr, size < 0x10000) << size;
  }
}

TEST_F(AsfHandBuilt, CodecCodesChooseTheDecoder) {
  const struct {
    std::string_view code;
    int32_t kind;  // 0: refused
  } cases[] = {{"M4S2", quorbel::kCodecMpeg4}, {"KDH4", quorbel::kCodecH264}, {"H265", quorbel::kCodecH264},
               {"H264", 0}, {"MP4S", 0}};
  for (const auto& c : cases) {
    // The video stream comes before the file properties here, and accepted codes still open with
    // that order.
    DataObject d(HeaderObject({VideoStream(1, c.code), FileProperties(kPacketSize)}));
    d.Packet({}, {{1, true, 1, 0, 100, Pattern(100, 1)}}, true);
    const Bytes file = d.File();
    EXPECT_EQ(Probe(file), c.kind != 0) << c.code;
    auto reader = Open(file);
    ASSERT_EQ(reader != nullptr, c.kind != 0) << c.code;
    if (reader) {
      EXPECT_EQ(reader->CodecKindOf(), c.kind) << c.code;
    }
  }
}

TEST_F(AsfHandBuilt, WithoutAFixedPacketSizeTheFileIsRefused) {
  // No file-properties object, so no packet size is declared.
  DataObject d(HeaderObject({VideoStream(1, "M4S2")}));
  d.Packet({}, {{1, true, 1, 0, 100, Pattern(100, 1)}}, true);
  const Bytes file = d.File();
  EXPECT_TRUE(Probe(file)) << "the probe looks at the stream only";
  int32_t error = 0;
  EXPECT_FALSE(Open(file, &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

TEST_F(AsfHandBuilt, CodecDataGoesInFrontOfKeyFramesOnly) {
  // 21 bytes of codec data in the video stream's format block.
  const Bytes config = Pattern(21, 0x40);
  DataObject d(HeaderObject({FileProperties(kPacketSize), VideoStream(1, "M4S2", config)}));
  const Bytes key = Pattern(60, 1), delta = Pattern(40, 2);
  d.Packet({}, {{1, true, 1, 0, 60, key}, {1, false, 2, 0, 40, delta}}, true);
  auto reader = Open(d.File());
  ASSERT_TRUE(reader);
  const std::vector<ReadFrame> read = ReadAll(*reader);
  ASSERT_EQ(read.size(), 2u);
  // The key frame reads as the codec data followed by its 60 bytes, 81 in all; the delta frame
  // reads bare.
  Bytes expected = config;
  expected.insert(expected.end(), key.begin(), key.end());
  EXPECT_EQ(read[0].size, expected.size());
  EXPECT_EQ(read[0].adler32, samplegen::Adler32(expected.data(), expected.size()));
  EXPECT_EQ(read[1].size, delta.size());
  EXPECT_EQ(read[1].adler32, samplegen::Adler32(delta.data(), delta.size()));
}

TEST_F(AsfHandBuilt, ADamagedPacketCostsOnlyTheFrameRunningThroughIt) {
  DataObject d(HeaderObject({FileProperties(kPacketSize), VideoStream(1, "M4S2")}));
  const Bytes a = Pattern(300, 1), b = Pattern(300, 2), c = Pattern(100, 3);
  // Object 1 fills packets 0-1, object 2 packets 2-3 and object 3 packet 4, with payload headers
  // 0-1, 2-3 and 4 in the same order.
  d.Packet({}, {{1, true, 1, 0, 300, Bytes(a.begin(), a.begin() + 200)}}, false);
  d.Packet({}, {{1, true, 1, 200, 300, Bytes(a.begin() + 200, a.end())}}, false);
  d.Packet({}, {{1, true, 2, 0, 300, Bytes(b.begin(), b.begin() + 200)}}, false);
  d.Packet({}, {{1, true, 2, 200, 300, Bytes(b.begin() + 200, b.end())}}, false);
  d.Packet({}, {{1, true, 3, 0, 100, c}}, true);
  Bytes file = d.File();
  file[d.PacketAt(2)] = 0xE2;  // error correction with a reserved length type
  auto reader = Open(file);
  ASSERT_TRUE(reader);
  // Object 2 is lost because its first half sits in the damaged packet; objects 1 and 3 remain.
  ASSERT_EQ(reader->TotalFrames(), 2u);
  EXPECT_EQ(reader->Entry(0).offset, d.HeaderAt(0));
  EXPECT_EQ(reader->Entry(0).size, d.EndOf(1) - d.HeaderAt(0));
  EXPECT_EQ(reader->Entry(1).offset, d.HeaderAt(4));
  // The damaged packet, then the rest of the object it began.
  EXPECT_EQ(reader->FirstSkippedOffset(), d.PacketAt(2));
  // One whole packet plus packet 3's payload from header to data end: with default flags that
  // payload is 15 header bytes and 100 data bytes, so 256 + 115 = 371.
  EXPECT_EQ(reader->SkippedBytes(), kPacketSize + d.EndOf(3) - d.HeaderAt(3));
  const std::vector<ReadFrame> read = ReadAll(*reader);
  ASSERT_EQ(read.size(), 2u);
  // The frame after the damage still reads object 3's bytes.
  EXPECT_EQ(read[1].adler32, samplegen::Adler32(c.data(), c.size()));
}

}  // namespace
