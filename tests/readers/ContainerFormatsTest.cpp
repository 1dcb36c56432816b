// Readers of the standard containers (AVI, program streams, H.264 in 32-byte blocks): their variants, frame fix-ups and cut-off files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/ByteOrder.h"
#include "player/readers/CodecKind.h"
#include "player/readers/FileReader.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

struct Variant {
  const char* name;
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
  uint32_t frameMs;  // step of the index times
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// Each variant writes 20 frames through Write. AviNtscRate expects times of i * 33, so frame 3
// sits at 99 ms rather than 100, and a frame rate within 0.01 of 1000 / 33 (about 30.30) rather
// than 29.97.
std::vector<Variant> Variants() {
  using O = samplegen::RecordingOptions;
  return {
      {"AviFmp4", 36, [](O&) {}, 40},
      {"AviXvid", 36, [](O& o) { o.aviCodec = samplegen::AviCodec::kXvid; }, 40},
      {"AviH264", 36, [](O& o) { o.aviCodec = samplegen::AviCodec::kH264; }, 40},
      {"AviGavc", 36, [](O& o) { o.aviCodec = samplegen::AviCodec::kGavc; }, 40},
      {"AviHandlerZero", 36, [](O& o) { o.aviHandlerZero = true; }, 40},
      {"AviNtscRate", 36, [](O& o) { o.aviRate = 30000, o.aviScale = 1001; }, 33},
      {"AviLeadingDelta", 36, [](O& o) { o.leadingDeltaFrames = 3; }, 40},
      {"Mpeg4ProgramStream", 37, [](O&) {}, 40},
      {"Mpeg4ProgramStreamLeadingDelta", 37, [](O& o) { o.leadingDeltaFrames = 3; }, 40},
      {"H264ProgramStreamAudioPacks", 48, [](O&) {}, 40},
      {"H264ProgramStreamVideoOnly", 48, [](O& o) { o.filler = false; }, 40},
      {"H264ProgramStreamLeadingDelta", 48, [](O& o) { o.leadingDeltaFrames = 3; }, 40},
      {"H264Blocks", 54, [](O&) {}, 40},
      {"H264BlocksLeadingDelta", 54, [](O& o) { o.leadingDeltaFrames = 3; }, 40},
  };
}

class ContainerVariant : public ::testing::TestWithParam<Variant> {
 protected:
  // The gop of 6 is set before the tweak runs, so a variant's tweak can override it.
  samplegen::WrittenRecording Write(const Variant& v, const std::string& path) {
    samplegen::RecordingOptions o = Options(v.formatId, 20);
    o.gop = 6;
    v.tweak(o);
    samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }
  TempDir dir_;
};

// The probe runs in its own scope, so its file object ends before the reader opens the same path.
TEST_P(ContainerVariant, IndexIsWhereTheMuxerPutEachFrame) {
  const Variant& v = GetParam();
  const std::string path = dir_.File("rec.bin");
  const samplegen::WrittenRecording rec = Write(v, path);
  ASSERT_TRUE(rec.ok());
  {
    platform::File file;
    ASSERT_TRUE(file.OpenRead(path));
    quorbel::FileProbeSource source(file);
    EXPECT_EQ(quorbel::ProbeFormat(source), v.formatId);
  }
  auto reader = OpenIndexed(v.formatId, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), rec.codecKind);
  EXPECT_EQ(reader->Width(), rec.width);
  EXPECT_EQ(reader->Height(), rec.height);
  // A file written whole must index without passing over any byte.
  EXPECT_EQ(reader->SkippedBytes(), 0u);
  ASSERT_EQ(reader->TotalFrames(), rec.index.size());
  for (size_t i = 0; i < rec.index.size(); ++i) {
    const quorbel::IndexEntry e = reader->Entry(uint32_t(i));
    EXPECT_EQ(e.offset, rec.index[i].offset) << "frame " << i;
    EXPECT_EQ(e.size, rec.index[i].size) << "frame " << i;
    // Each time is checked against the fixed step and against the writer's own index, so both must
    // agree. With the default 40 ms step, frame 5 is at 200.
    EXPECT_EQ(e.time, uint32_t(i) * v.frameMs) << "frame " << i;
    EXPECT_EQ(e.time, rec.index[i].time) << "frame " << i;
    // An entry with framesSinceKey of 0 is a key frame, and every other entry must be a delta
    // frame.
    EXPECT_EQ(e.framesSinceKey == 0, rec.index[i].key) << "frame " << i;
  }
  // For the 40 ms variants this expects a rate of 25 frames per second.
  EXPECT_NEAR(reader->FrameRate(), 1000.0 / v.frameMs, 0.01);
  EXPECT_EQ(ReadAll(*reader).size(), rec.index.size());
}

INSTANTIATE_TEST_SUITE_P(Readers, ContainerVariant, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// Offsets where a cut-off file ends inside or right after a header: around
// every RIFF chunk id, program-stream start code and frame start.
std::set<uint64_t> HeaderBoundaries(const std::vector<uint8_t>& b, const samplegen::WrittenRecording& rec) {
  // Kept as a set, so an offset found by several rules is cut only once.
  std::set<uint64_t> cuts;
  auto around = [&](uint64_t at) {
    // Cuts must be strictly less than the file size, so the whole file is never among them.
    for (uint64_t d : {0, 1, 4, 8, 13})
      if (at + d < b.size()) cuts.insert(at + d);
  };
  static const char* kChunkIds[] = {"RIFF", "LIST", "avih", "strl", "strh", "strf", "JUNK", "movi", "idx1", "00dc"};
  // With no frames, the whole file counts as header. Chunk ids are matched only up to 64 bytes
  // past it, and start codes up to 8192 bytes past it.
  const size_t header = rec.index.empty() ? b.size() : size_t(rec.index.front().offset);
  for (size_t p = 0; p + 4 <= b.size(); ++p) {
    const bool chunk = p < header + 64 && std::any_of(std::begin(kChunkIds), std::end(kChunkIds), [&](const char* id) {
                         return std::memcmp(&b[p], id, 4) == 0;
                       });
    // This matches the 00 00 01 prefix followed by a code of 0xB9 or more. Bounds hold because p +
    // 4 <= b.size().
    const bool system = b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && b[p + 3] >= 0xB9 && p < header + 8192;
    if (chunk || system) around(p);
  }
  for (const samplegen::WrittenFrame& f : rec.index) {
    around(f.offset);
    // This cut leaves the frame exactly one byte short.
    cuts.insert(f.offset + f.size - 1);
  }
  // Every 32-byte boundary in the first 256 bytes, with the same offsets after each.
  for (uint64_t p = 0; p < std::min<uint64_t>(b.size(), 256); p += 32) around(p);  // 32-byte blocks
  // The tail of the file: the AVI index and the last frame.
  for (uint64_t d = 1; d <= 40 && d < b.size(); d += 3) cuts.insert(b.size() - d);
  return cuts;
}

class CutOff : public ::testing::TestWithParam<int> {};

TEST_P(CutOff, AtEveryHeaderBoundaryOpensOrFailsCleanly) {
  const int formatId = GetParam();
  TempDir dir;
  const std::string path = dir.File("rec.bin");
  const samplegen::WrittenRecording rec = samplegen::WriteRecording(Options(formatId, 8), path);
  ASSERT_TRUE(rec.ok()) << rec.error;
  const std::vector<uint8_t> whole = ReadBytes(path);
  const std::string cutPath = dir.File("cut.bin");
  // Both counts are checked after the loop, so the cuts must reach both outcomes.
  int opened = 0, refused = 0;
  for (uint64_t cut : HeaderBoundaries(whole, rec)) {
    WriteBytes(cutPath, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
    int32_t error = 0;
    auto reader = OpenIndexed(formatId, cutPath, &error);
    if (!reader) {
      // A refusal must come with this error, not some other failure.
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected) << "cut at " << cut;
      ++refused;
      continue;
    }
    ++opened;
    // Every frame of the index lies within the cut file and reads whole.
    EXPECT_LE(reader->TotalFrames(), rec.index.size()) << "cut at " << cut;
    for (uint32_t i = 0; i < reader->TotalFrames(); ++i) {
      const quorbel::IndexEntry e = reader->Entry(i);
      EXPECT_LE(uint64_t(e.offset) + e.size, cut) << "cut at " << cut << ", frame " << i;
    }
    EXPECT_EQ(ReadAll(*reader).size(), reader->TotalFrames()) << "cut at " << cut;
  }
  // Cuts inside the file header must be refused by every format.
  EXPECT_GT(refused, 0);
  if (formatId != 36) {  // an AVI without its closing index is refused
    EXPECT_GT(opened, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, CutOff, ::testing::Values(36, 37, 48, 54), FormatIdName);

// --- AVI details ------------------------------------------------------------

class Avi : public ::testing::Test {
 protected:
  // Each call rewrites gavc.avi with 6 frames in GAVC form and returns it opened and indexed.
  std::unique_ptr<quorbel::FileReader> OpenGavc() {
    samplegen::RecordingOptions o = Options(36, 6);
    o.aviCodec = samplegen::AviCodec::kGavc;
    EXPECT_TRUE(samplegen::WriteRecording(o, dir_.File("gavc.avi")).ok());
    return OpenIndexed(36, dir_.File("gavc.avi"));
  }
  TempDir dir_;
};

TEST_F(Avi, GavcFrameLosesMarkerAndTrailerAndItsMask) {
  auto reader = OpenGavc();
  ASSERT_TRUE(reader);
  // 5 marker bytes, mask 0x11, 400 data bytes 0x20 (masked up to index
  // 389), 24 trailer bytes.
  std::vector<uint8_t> frame = {0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0x11};
  // frame.size() is tested before each push, so positions 6 to 388 (383 bytes) are written as
  // 0x31. Positions 389 to 405 stay at 0x20.
  for (int i = 0; i < 400; ++i) frame.push_back(frame.size() < 389 ? 0x20 ^ 0x11 : 0x20);
  frame.insert(frame.end(), 24, 0xEE);
  uint32_t size = uint32_t(frame.size());
  // size goes in as the full 430 bytes and comes back as the length after the fix-up.
  reader->FixupFrame(frame.data(), size, size, quorbel::IndexEntry{});
  ASSERT_EQ(size, 1u + 400u);
  EXPECT_EQ(frame[0], 0);  // the mask byte, masked by itself
  EXPECT_TRUE(std::all_of(frame.begin() + 1, frame.begin() + 401, [](uint8_t b) { return b == 0x20; }));
}

TEST_F(Avi, GavcFrameWithoutMarkerOrTooShortPassesUnchanged) {
  auto reader = OpenGavc();
  ASSERT_TRUE(reader);
  // One frame is 64 bytes with no marker. The other carries the marker but only two bytes after
  // it.
  for (std::vector<uint8_t> frame : {std::vector<uint8_t>(64, 0x42), std::vector<uint8_t>{0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 1, 2}}) {
    const std::vector<uint8_t> before = frame;
    uint32_t size = uint32_t(frame.size());
    reader->FixupFrame(frame.data(), size, size, quorbel::IndexEntry{});
    EXPECT_EQ(size, before.size());
    EXPECT_EQ(frame, before);
  }
}

// On a GAVC reader, DrawTimestamp reverses the row order in each plane. In the example, the four
// luma rows and the two rows of each 2 x 2 chroma plane are reversed.
TEST_F(Avi, GavcPicturesAreTurnedUpsideDownOtherCodesAreLeftAlone) {
  // Planar 4:2:0, 4 x 4: luma rows 0..3 hold their row number, chroma rows
  // 10 + row and 20 + row.
  std::vector<uint8_t> picture = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 10, 10, 11, 11, 20, 20, 21, 21};
  const std::vector<uint8_t> flipped = {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 11, 11, 10, 10, 21, 21, 20, 20};
  std::vector<uint8_t> other = picture;
  auto gavc = OpenGavc();
  ASSERT_TRUE(gavc);
  gavc->DrawTimestamp(picture.data(), 4, 4, 0);
  EXPECT_EQ(picture, flipped);

  ASSERT_TRUE(samplegen::WriteRecording(Options(36, 4), dir_.File("fmp4.avi")).ok());
  auto fmp4 = OpenIndexed(36, dir_.File("fmp4.avi"));
  ASSERT_TRUE(fmp4);
  const std::vector<uint8_t> before = other;
  // An FMP4 AVI must return the picture byte for byte.
  fmp4->DrawTimestamp(other.data(), 4, 4, 0);
  EXPECT_EQ(other, before);
}

// Writes over the four bytes of the first chunk named tag at offset within it.
void Patch(std::vector<uint8_t>& b, const char* tag, size_t offset, const char* value) {
  // The scan runs from the start of the file and stops at the first match. Offsets 12 after "strh"
  // and 24 after "strf" are the handler and compression codes of the standard AVI layout.
  for (size_t p = 0; p + 4 <= b.size(); ++p)
    if (std::memcmp(&b[p], tag, 4) == 0) {
      std::memcpy(&b[p + offset], value, 4);
      return;
    }
  // The test goes on after this, so the case fails against the unpatched file.
  ADD_FAILURE() << "no " << tag;
}

TEST_F(Avi, CodecCodeDecidesTheDecoderAndUnknownOnesAreRefused) {
  struct Case {
    const char* handler;
    const char* compression;
    int32_t codecKind;  // -1: refused
  };
  // A nonzero handler decides the codec even with FMP4 compression; MP42, for one, gives
  // MsMpeg4V2. An all-zero handler leaves the choice to the compression code. Both MJPG and mp4v
  // are refused.
  const Case cases[] = {
      {"MP42", "FMP4", quorbel::kCodecMsMpeg4V2}, {"DIVX", "FMP4", quorbel::kCodecMpeg4Xvid},
      {"divx", "FMP4", quorbel::kCodecMpeg4Xvid}, {"XVID", "FMP4", quorbel::kCodecMpeg4Xvid},
      {"N264", "FMP4", quorbel::kCodecMpeg4Xvid}, {"x264", "FMP4", quorbel::kCodecH264},
      {"X264", "FMP4", quorbel::kCodecH264},      {"\0\0\0\0", "XVID", quorbel::kCodecMpeg4Xvid},
      {"\0\0\0\0", "H264", quorbel::kCodecH264},  {"MJPG", "FMP4", -1},
      {"\0\0\0\0", "mp4v", -1},
  };
  ASSERT_TRUE(samplegen::WriteRecording(Options(36, 4), dir_.File("base.avi")).ok());
  const std::vector<uint8_t> base = ReadBytes(dir_.File("base.avi"));
  for (const Case& c : cases) {
    std::vector<uint8_t> b = base;
    Patch(b, "strh", 12, c.handler);
    Patch(b, "strf", 24, c.compression);
    WriteBytes(dir_.File("patched.avi"), b);
    int32_t error = 0;
    auto reader = OpenIndexed(36, dir_.File("patched.avi"), &error);
    if (c.codecKind < 0) {
      EXPECT_FALSE(reader) << c.handler << "/" << c.compression;
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
      continue;
    }
    ASSERT_TRUE(reader) << c.handler << "/" << c.compression;
    EXPECT_EQ(reader->CodecKindOf(), c.codecKind) << c.handler << "/" << c.compression;
    // An accepted codec must not change the number of frames indexed.
    EXPECT_EQ(reader->TotalFrames(), 4u) << c.handler << "/" << c.compression;
  }
}

TEST_F(Avi, ZpavKeyFramesComeFromChunkIdsGavcIgnoresStreamOne) {
  ASSERT_TRUE(samplegen::WriteRecording(Options(36, 6), dir_.File("base.avi")).ok());
  std::vector<uint8_t> b = ReadBytes(dir_.File("base.avi"));
  // idx1 entries: id, flags, offset, size. Frames 0..5; frame 2 becomes
  // "00db" (a ZPAV key frame), frame 4 "01dc".
  size_t idx1 = 0;
  // The search runs back from the end to find the closing index. It stops above offset 0, where
  // the RIFF tag sits.
  for (size_t p = b.size() - 8; p > 0 && !idx1; --p)
    if (std::memcmp(&b[p], "idx1", 4) == 0) idx1 = p;
  ASSERT_GT(idx1, 0u);
  // Entries start 8 bytes past the idx1 tag and take 16 bytes each, so this entry is frame 2.
  std::memcpy(&b[idx1 + 8 + 2 * 16], "00db", 4);
  std::memcpy(&b[idx1 + 8 + 4 * 16], "01dc", 4);

  Patch(b, "strh", 12, "ZPAV");
  WriteBytes(dir_.File("zpav.avi"), b);
  auto zpav = OpenIndexed(36, dir_.File("zpav.avi"));
  ASSERT_TRUE(zpav);
  // "00dc" frame 0 is a delta frame under ZPAV: indexing starts at frame 2.
  ASSERT_EQ(zpav->TotalFrames(), 4u);
  EXPECT_EQ(zpav->Entry(0).framesSinceKey, 0u);
  EXPECT_EQ(zpav->Entry(1).framesSinceKey, 1u);
  EXPECT_EQ(zpav->Entry(2).framesSinceKey, 2u);  // "01dc" counts as a delta frame

  Patch(b, "strh", 12, "GAVC");
  WriteBytes(dir_.File("gavc.avi"), b);
  auto gavc = OpenIndexed(36, dir_.File("gavc.avi"));
  ASSERT_TRUE(gavc);
  // GAVC needs no "00db" key frame to start, so frame 0 is kept. Only the "01dc" entry is passed
  // over, leaving 5 of 6.
  EXPECT_EQ(gavc->TotalFrames(), 5u);  // all but "01dc"
}

TEST_F(Avi, WithoutIndexChunkIsRefused) {
  ASSERT_TRUE(samplegen::WriteRecording(Options(36, 4), dir_.File("base.avi")).ok());
  std::vector<uint8_t> b = ReadBytes(dir_.File("base.avi"));
  for (size_t p = b.size() - 8; p > 0; --p)
    if (std::memcmp(&b[p], "idx1", 4) == 0) {
      // Renaming the tag hides the index chunk while keeping every byte in place.
      std::memcpy(&b[p], "JUNK", 4);
      break;
    }
  WriteBytes(dir_.File("noindex.avi"), b);
  int32_t error = 0;
  EXPECT_FALSE(OpenIndexed(36, dir_.File("noindex.avi"), &error));
  EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
}

// --- Program streams and H.264 blocks ----------------------------------------

TEST(H264ProgramStream, AudioOnlyPackBelongsToTheFrameBeforeIt) {
  TempDir dir;
  samplegen::RecordingOptions o = Options(48, 6);  // an audio pack before frame 3
  const samplegen::WrittenRecording rec = samplegen::WriteRecording(o, dir.File("rec.vob"));
  ASSERT_TRUE(rec.ok()) << rec.error;
  auto reader = OpenIndexed(48, dir.File("rec.vob"));
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->TotalFrames(), 6u);
  // Frame 2 runs on to frame 3's pack: once, over the audio pack.
  const std::vector<uint8_t> b = ReadBytes(dir.File("rec.vob"));
  const quorbel::IndexEntry e = reader->Entry(2);
  // Frame 2's span must end exactly where frame 3's begins, with no gap.
  EXPECT_EQ(e.offset + e.size, reader->Entry(3).offset);
  bool audio = false;
  // This scans frame 2's span for the 00 00 01 C0 start code.
  for (uint32_t p = e.offset; p + 4 <= e.offset + e.size; ++p)
    audio |= b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && b[p + 3] == 0xC0;
  EXPECT_TRUE(audio);
  // What the decoder gets is the video alone: the size of frame 3's pack
  // payload is unaffected, frame 2 holds no audio bytes.
  const std::vector<ReadFrame> frames = ReadAll(*reader);
  ASSERT_EQ(frames.size(), 6u);
  // The frame read back must be more than 417 bytes shorter than its indexed span.
  EXPECT_LT(frames[2].size, e.size - 417);
}

TEST(H264Blocks, LastAccessUnitIsNeverIndexed) {
  TempDir dir;
  const samplegen::WrittenRecording rec = samplegen::WriteRecording(Options(54, 12), dir.File("rec.264"));
  ASSERT_TRUE(rec.ok()) << rec.error;
  // Without the closing block the last frame stays open.
  std::vector<uint8_t> b = ReadBytes(dir.File("rec.264"));
  // Dropping the final 32-byte block leaves 11 of the 12 frames indexed.
  b.resize(b.size() - 32);
  WriteBytes(dir.File("open.264"), b);
  auto reader = OpenIndexed(54, dir.File("open.264"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->TotalFrames(), 11u);
}

}  // namespace
