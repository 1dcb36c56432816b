// libPlayCtrl.so in stream mode at its C entries: HS recordings' bytes fed in
// pieces of any size (packet records stripped, repeated stream headers
// skipped), the remainder that reads 0 only once every picture was
// delivered, a full source buffer, reset, stop, garbage, and the file entries
// reaching the stream while it is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "openlibs/core/OpenPlayerTypes.h"
#include "platform/ByteOrder.h"
#include "platform/Module.h"
#include "testing/support/Files.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/HsRecordings.h"

using namespace std::chrono_literals;

namespace {

// The port every stream test opens. TearDown stops and closes it whether or not the test did.
constexpr int32_t kPort = 2;
// 30 frames of 176 by 144 go into each generated recording, and these feed the picture-count and
// PSNR checks.
constexpr int kFrames = 30, kWidth = 176, kHeight = 144;

// Collect may be called from another thread while the test reads, so every access to `pictures`
// holds this lock.
std::mutex picturesLock;
std::vector<std::vector<uint8_t>> pictures;
// Frames whose frameType isn't 3 are skipped, whatever the port. Each kept picture is copied from
// `buffer`, so stored pictures don't depend on that memory after the call.
void Collect(int32_t, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  if (info->frameType != 3) return;
  std::lock_guard lock(picturesLock);
  pictures.emplace_back(buffer, buffer + size);
}
// Takes the lock, so the count is read consistently with Collect's appends.
size_t PictureCount() {
  std::lock_guard lock(picturesLock);
  return pictures.size();
}

// Each entry is filled by SetUp from its "PlayM4_" name.
struct Entries {
  int32_t (*OpenStream)(int32_t, uint8_t*, uint32_t, uint32_t);
  int32_t (*CloseStream)(int32_t);
  int32_t (*InputData)(int32_t, uint8_t*, uint32_t);
  int32_t (*ResetSourceBuffer)(int32_t);
  uint32_t (*GetSourceBufferRemain)(int32_t);
  int32_t (*SetStreamOpenMode)(int32_t, uint32_t);
  int32_t (*Play)(int32_t, void*);
  int32_t (*Stop)(int32_t);
  int32_t (*SetDecCallBack)(int32_t, OpenDecodeCallback);
  int32_t (*OpenFile)(int32_t, const char*);
  int32_t (*GetFileTotalFrames)(int32_t);
};

// The stream header and the stream bytes (what the converter feeds) of a generated HS recording.
struct HsStream {
  // `header` is what OpenStream gets; `bytes` is everything fed afterwards through InputData.
  std::vector<uint8_t> header, bytes;
  std::vector<samplegen::Picture> sources;
};

// Sound and embedded headers are on, so the fed bytes carry more than pictures. EXPECT rather than
// ASSERT is used because the function returns a value.
HsStream Generate(const std::string& path, samplegen::HsLayout layout) {
  samplegen::HsRecordingOptions o;
  o.layout = layout;
  o.frames = kFrames;
  o.width = kWidth;
  o.height = kHeight;
  o.sound = true;
  o.embeddedHeaders = true;
  o.keepSources = true;
  samplegen::MakerRecording r = samplegen::WriteHsRecording(o, path);
  EXPECT_TRUE(r.ok()) << r.error;
  const std::vector<uint8_t> file = testsupport::ReadBytes(path);
  HsStream s;
  s.sources = std::move(r.sources);
  if (layout == samplegen::HsLayout::OH) {
    // The packets lie between the stream header and the table; the H packets among them are fed too.
    const size_t tableStart = 48 + bytes::U32LE(file.data() + 36);
    s.header.assign(file.begin() + 48, file.begin() + 88);
    s.bytes.assign(file.begin() + 88, file.begin() + long(tableStart));
  } else {
    // Records and the stream-header marks between them, split anywhere.
    s.header.assign(file.begin(), file.begin() + 40);
    // The TH stream bytes are everything after the first 40, so repeated header marks inside it
    // are fed as data.
    s.bytes.assign(file.begin() + 40, file.end());
  }
  return s;
}

// The fixture loads the module fresh for each test and clears the global pictures, so counts start
// at 0.
class StreamMode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    module = platform::LoadModule("PlayCtrl.dll", &problem);
    ASSERT_NE(module, nullptr) << problem;
    auto resolve = [&](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(platform::ResolveEntry(module, name));
      // A missing entry fails SetUp with its name.
      ASSERT_NE(reinterpret_cast<void*>(entry), nullptr) << name;
    };
    resolve(e.OpenStream, "PlayM4_OpenStream");
    resolve(e.CloseStream, "PlayM4_CloseStream");
    resolve(e.InputData, "PlayM4_InputData");
    resolve(e.ResetSourceBuffer, "PlayM4_ResetSourceBuffer");
    resolve(e.GetSourceBufferRemain, "PlayM4_GetSourceBufferRemain");
    resolve(e.SetStreamOpenMode, "PlayM4_SetStreamOpenMode");
    resolve(e.Play, "PlayM4_Play");
    resolve(e.Stop, "PlayM4_Stop");
    resolve(e.SetDecCallBack, "PlayM4_SetDecCallBack");
    resolve(e.OpenFile, "PlayM4_OpenFile");
    resolve(e.GetFileTotalFrames, "PlayM4_GetFileTotalFrames");
    // Pictures from an earlier test are dropped under the lock.
    std::lock_guard lock(picturesLock);
    pictures.clear();
  }
  void TearDown() override {
    // Teardown stops, closes and clears the callback only when the module loaded. It runs even
    // after a test already stopped or closed the stream.
    if (module) {
      e.Stop(kPort);
      e.CloseStream(kPort);
      e.SetDecCallBack(kPort, nullptr);
      platform::FreeModule(module);
    }
  }
  // The steps short-circuit, so the first failing step ends with false and skips the rest. Play
  // gets no window, so pictures reach only Collect.
  bool Open(HsStream& s) {
    return e.OpenStream(kPort, s.header.data(), 40, 65536) && e.SetStreamOpenMode(kPort, 0) &&
           e.SetDecCallBack(kPort, &Collect) && e.Play(kPort, nullptr);
  }
  // Feeds `bytes` in pieces of `piece`, retrying while the source buffer is full.
  void Feed(std::vector<uint8_t>& bytes, size_t piece) {
    // A refused piece is retried after 1 ms without advancing. With piece 777 and 2000 bytes, the
    // pieces are 777, 777 and 446.
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min(piece, bytes.size() - at);
      if (e.InputData(kPort, bytes.data() + at, uint32_t(n))) {
        at += n;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
  }
  // Polls the remainder as the converter does, until it reads 0.
  bool AwaitConsumed() {
    // Gives up after about 20000 ms of polling.
    for (int i = 0; i < 20000; ++i) {
      if (e.GetSourceBufferRemain(kPort) == 0) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // The last `sources.size()` pictures delivered against their sources.
  void ExpectLastPicturesMatch(const std::vector<samplegen::Picture>& sources) {
    std::lock_guard lock(picturesLock);
    ASSERT_GE(pictures.size(), sources.size());
    const size_t first = pictures.size() - sources.size();
    for (size_t n = 0; n < sources.size(); ++n)
      EXPECT_GE(samplegen::PsnrY(pictures[first + n].data(), sources[n].yuv.data(), kWidth, kHeight), 30.0)
          << "picture " << n;
  }

  platform::ModuleHandle module = nullptr;
  Entries e{};
  testsupport::TempDir dir{"openlibs-stream"};
};

// `piece` is the size of each InputData call for the stream of this layout.
struct SplitCase {
  const char* name;
  samplegen::HsLayout layout;
  size_t piece;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// The fixture is combined with a parameter interface, so the split cases reuse Open, Feed and
// AwaitConsumed.
class StreamSplits : public StreamMode, public ::testing::WithParamInterface<SplitCase> {};

// The order of the checks matters: the remainder must read 0 first, and by then exactly kFrames
// pictures must have come, with none lost or doubled at piece boundaries.
TEST_P(StreamSplits, EveryPictureIsDeliveredBeforeTheRemainderReadsZero) {
  HsStream s = Generate(dir / "rec.hs", GetParam().layout);
  ASSERT_TRUE(Open(s));
  Feed(s.bytes, GetParam().piece);
  ASSERT_TRUE(AwaitConsumed());
  EXPECT_EQ(PictureCount(), size_t(kFrames));
  ExpectLastPicturesMatch(s.sources);
}

// The cases are 1 << 20 bytes per call (larger than the generated stream, so it is fed whole),
// single bytes, an odd size of 777, and 65536-byte blocks.
INSTANTIATE_TEST_SUITE_P(Pieces, StreamSplits,
                         ::testing::Values(SplitCase{"OhWhole", samplegen::HsLayout::OH, 1 << 20},
                                           SplitCase{"OhOddPieces", samplegen::HsLayout::OH, 777},
                                           SplitCase{"ThBytes", samplegen::HsLayout::TH, 1},
                                           SplitCase{"ThOddPieces", samplegen::HsLayout::TH, 777},
                                           SplitCase{"ThConverterBlocks", samplegen::HsLayout::TH, 65536}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamMode, AFullSourceBufferRefusesInputUntilDecodingMakesRoom) {
  HsStream s = Generate(dir / "rec.hs", samplegen::HsLayout::OH);
  // The recording over and over, more than the source buffer holds.
  const size_t copies = 1 + 512 * 1024 / s.bytes.size();
  std::vector<uint8_t> stream;
  for (size_t c = 0; c < copies; ++c) stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
  ASSERT_TRUE(e.OpenStream(kPort, s.header.data(), 40, 65536));
  // The callback is set before any input, so every picture decoded after Play is collected.
  e.SetDecCallBack(kPort, &Collect);
  // Nothing decodes before Play: the buffer fills and then refuses.
  size_t at = 0;
  while (at + 1000 <= stream.size() && e.InputData(kPort, stream.data() + at, 1000)) at += 1000;
  // The loop must have stopped on a refusal, not by running out of stream.
  ASSERT_LT(at + 1000, stream.size());
  // Nothing is decoded before Play, so the remainder equals the bytes accepted.
  EXPECT_EQ(e.GetSourceBufferRemain(kPort), at);
  // The same piece that was refused is offered again and still refused.
  EXPECT_EQ(e.InputData(kPort, stream.data() + at, 1000), 0);
  ASSERT_TRUE(e.Play(kPort, nullptr));
  // Feeding resumes exactly at the first refused byte.
  std::vector<uint8_t> rest(stream.begin() + long(at), stream.end());
  Feed(rest, 1000);
  ASSERT_TRUE(AwaitConsumed());
  // Every copy decodes in full: copies times kFrames pictures.
  EXPECT_EQ(PictureCount(), copies * size_t(kFrames));
}

TEST_F(StreamMode, AResetDropsWhatWasBufferedAndDecodingStartsAfresh) {
  HsStream s = Generate(dir / "rec.hs", samplegen::HsLayout::TH);
  ASSERT_TRUE(Open(s));
  // The first half of the stream is fed, then discarded by the reset.
  std::vector<uint8_t> half(s.bytes.begin(), s.bytes.begin() + long(s.bytes.size() / 2));
  Feed(half, 4096);
  ASSERT_TRUE(e.ResetSourceBuffer(kPort));
  // `before` includes any pictures decoded from the half before the reset.
  const size_t before = PictureCount();
  Feed(s.bytes, 4096);
  ASSERT_TRUE(AwaitConsumed());
  // At least kFrames more are expected, and the last kFrames must match the sources in order. That
  // shows the whole stream decoded from its start after the reset.
  EXPECT_GE(PictureCount(), before + size_t(kFrames));
  ExpectLastPicturesMatch(s.sources);
}

TEST_F(StreamMode, StopWhileDecodingDeliversNothingMore) {
  HsStream s = Generate(dir / "rec.hs", samplegen::HsLayout::OH);
  ASSERT_TRUE(Open(s));
  Feed(s.bytes, 4096);
  // Stop comes right after the last piece is accepted, so decoding may still be under way.
  ASSERT_TRUE(e.Stop(kPort));
  const size_t stopped = PictureCount();
  std::this_thread::sleep_for(50ms);
  // No picture may arrive during the 50 ms after Stop.
  EXPECT_EQ(PictureCount(), stopped);
  // CloseStream still succeeds on a stopped port.
  EXPECT_TRUE(e.CloseStream(kPort));
}

TEST_F(StreamMode, GarbageEndsWithoutAPicture) {
  // A 40-byte header that starts with these four bytes and is zero otherwise. The 200000 bytes of
  // garbage are computed from their index, so every run feeds the same bytes.
  std::vector<uint8_t> header(40, 0), garbage(200000);
  std::copy_n("4HKH", 4, header.begin());
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t((i * 2654435761u) >> 13);
  HsStream s{header, garbage, {}};
  ASSERT_TRUE(Open(s));
  Feed(s.bytes, 65536);
  // The remainder still reaches 0, so garbage is consumed rather than left in the buffer.
  ASSERT_TRUE(AwaitConsumed());
  EXPECT_EQ(PictureCount(), 0u);
}

TEST_F(StreamMode, FileEntriesReachTheStreamWhileItIsOpen) {
  HsStream s = Generate(dir / "rec.hs", samplegen::HsLayout::OH);
  ASSERT_TRUE(Open(s));
  // While the stream is open, OpenFile on the same port is refused and the port reports no file
  // frames.
  EXPECT_EQ(e.OpenFile(kPort, (dir / "rec.hs").c_str()), 0);
  EXPECT_EQ(e.GetFileTotalFrames(kPort), 0);
  EXPECT_EQ(e.InputData(kPort + 1, s.bytes.data(), 100), 0);  // no stream there
  ASSERT_TRUE(e.CloseStream(kPort));
  // Once the stream is closed, the port refuses input.
  EXPECT_EQ(e.InputData(kPort, s.bytes.data(), 100), 0);
}

}  // namespace
