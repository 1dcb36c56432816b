// Our own libPlayCtrl.so and libdhplay.so at their C entries: open, index,
// playback to the decode callback (pictures and sound), seeking, the end
// message and the failures each entry reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "openlibs/core/OpenPlayerTypes.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace std::chrono_literals;

namespace {

constexpr int32_t kPort = 3;
// Message id the end notice is posted with; PlayToTheEnd listens for exactly this id.
constexpr uint32_t kEndMessage = 1453;

// One parameter row: the library and its entry prefix, the recording layout and codec it reads,
// and two expectations about its output.
struct LibraryCase {
  const char* name;  // "Name.dll" as the converter loads it
  const char* prefix;
  samplegen::MakerLayout layout;
  samplegen::Codec codec;
  // True where the plane after the luma in a delivered picture holds V rather than U.
  bool chromaVFirst;
  // True where no sound blocks arrive unless PlaySoundShare was called.
  bool soundOnlyWhenSwitchedOn;
};

// gtest prints parameters with this, naming the library and codec in failure messages.
void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name << (c.codec == samplegen::Codec::H264 ? " H.264" : " MPEG-4");
}

// The entries of one loaded library.
struct Entries {
  int32_t (*OpenFile)(int32_t, const char*);
  int32_t (*CloseFile)(int32_t);
  int32_t (*Play)(int32_t, void*);
  int32_t (*Stop)(int32_t);
  int32_t (*PlaySoundShare)(int32_t);
  int32_t (*StopSoundShare)(int32_t);
  int32_t (*SetDecCallBack)(int32_t, OpenDecodeCallback);
  int32_t (*SetFileRefCallBack)(int32_t, OpenIndexCallback, int32_t);
  int32_t (*SetFileEndMsg)(int32_t, void*, uint32_t);
  int32_t (*SetCurrentFrameNum)(int32_t, int32_t);
  float (*GetPlayPos)(int32_t);
  int32_t (*GetFileTotalFrames)(int32_t);
  int32_t (*GetFileTime)(int32_t);
  int32_t (*GetLastError)(int32_t);
};

// One callback delivery; data copies size bytes from the callback's buffer so the test can inspect
// them after playback.
struct Delivered {
  int32_t port, size;
  OpenFrameInfo info;
  std::vector<uint8_t> data;
};
// Guards delivered, which Collect fills during playback while the test helpers read and clear it.
std::mutex deliveredLock;
std::vector<Delivered> delivered;
void Collect(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  std::lock_guard lock(deliveredLock);
  delivered.push_back({port, size, *info, std::vector<uint8_t>(buffer, buffer + size)});
}

// Each (port, user value) pair the index callback was called with.
std::vector<std::pair<int32_t, int32_t>> indexCalls;
void IndexDone(int32_t port, int32_t user) { indexCalls.emplace_back(port, user); }

class OpenLibrary : public ::testing::TestWithParam<LibraryCase> {
 protected:
  void SetUp() override {
    std::string problem;
    module = platform::LoadModule(GetParam().name, &problem);
    ASSERT_NE(module, nullptr) << problem;
    // Joins the case's prefix and the operation, such as PLAY_OpenFile; a missing entry is
    // reported but leaves its member null.
    auto entry = [&](const char* operation) {
      void* e = platform::ResolveEntry(module, (std::string(GetParam().prefix) + operation).c_str());
      EXPECT_NE(e, nullptr) << operation;
      return e;
    };
    lib.OpenFile = reinterpret_cast<decltype(lib.OpenFile)>(entry("OpenFile"));
    lib.CloseFile = reinterpret_cast<decltype(lib.CloseFile)>(entry("CloseFile"));
    lib.Play = reinterpret_cast<decltype(lib.Play)>(entry("Play"));
    lib.Stop = reinterpret_cast<decltype(lib.Stop)>(entry("Stop"));
    lib.PlaySoundShare = reinterpret_cast<decltype(lib.PlaySoundShare)>(entry("PlaySoundShare"));
    lib.StopSoundShare = reinterpret_cast<decltype(lib.StopSoundShare)>(entry("StopSoundShare"));
    lib.SetDecCallBack = reinterpret_cast<decltype(lib.SetDecCallBack)>(entry("SetDecCallBack"));
    lib.SetFileRefCallBack = reinterpret_cast<decltype(lib.SetFileRefCallBack)>(entry("SetFileRefCallBack"));
    lib.SetFileEndMsg = reinterpret_cast<decltype(lib.SetFileEndMsg)>(entry("SetFileEndMsg"));
    lib.SetCurrentFrameNum = reinterpret_cast<decltype(lib.SetCurrentFrameNum)>(entry("SetCurrentFrameNum"));
    lib.GetPlayPos = reinterpret_cast<decltype(lib.GetPlayPos)>(entry("GetPlayPos"));
    lib.GetFileTotalFrames = reinterpret_cast<decltype(lib.GetFileTotalFrames)>(entry("GetFileTotalFrames"));
    lib.GetFileTime = reinterpret_cast<decltype(lib.GetFileTime)>(entry("GetFileTime"));
    lib.GetLastError = reinterpret_cast<decltype(lib.GetLastError)>(entry("GetLastError"));
    // The collected results are globals shared by every case, so each test starts with them empty.
    std::lock_guard lock(deliveredLock);
    delivered.clear();
    indexCalls.clear();
  }
  // The library stays loaded once loaded: what a test registered on the port goes with it.
  void TearDown() override {
    // Nothing to undo when the library failed to load or CloseFile did not resolve.
    if (!module || !lib.CloseFile) return;
    lib.CloseFile(kPort);
    lib.SetDecCallBack(kPort, nullptr);
    lib.SetFileRefCallBack(kPort, nullptr, 0);
    lib.StopSoundShare(kPort);
    platform::FreeModule(module);
  }

  // Writes a 176 x 144 recording in this case's layout and codec, keeping the source pictures for
  // PSNR checks; 25 frames unless told otherwise.
  samplegen::MakerRecording Write(const std::string& path, bool sound, int frames = 25) {
    samplegen::MakerRecordingOptions o;
    o.layout = GetParam().layout;
    o.codec = GetParam().codec;
    o.frames = frames;
    o.width = 176;
    o.height = 144;
    o.sound = sound;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }

  // Plays the open port to its end message.
  void PlayToTheEnd() {
    std::atomic<int> ends{0};
    // Starts at 999, not a valid port, so a missing or wrong wParam cannot match kPort by
    // accident.
    std::atomic<uintptr_t> endPort{999};
    platform::MessageLoop window([&](const platform::Message& m) -> intptr_t {
      if (m.id == kEndMessage) {
        endPort = m.wParam;
        ++ends;
      }
      return 0;
    });
    // The end message and the decode callback are registered before Play; the loop then runs for
    // up to 60 s until the message arrives.
    ASSERT_EQ(lib.SetFileEndMsg(kPort, window.Window(), kEndMessage), 1);
    ASSERT_EQ(lib.SetDecCallBack(kPort, &Collect), 1);
    ASSERT_EQ(lib.Play(kPort, nullptr), 1);
    EXPECT_TRUE(window.RunUntil([&] { return ends.load() > 0; }, 60s)) << "no end message";
    EXPECT_EQ(endPort.load(), uintptr_t(kPort));
    EXPECT_EQ(lib.Stop(kPort), 1);
  }

  std::vector<Delivered> Pictures() {
    std::vector<Delivered> pictures;
    std::lock_guard lock(deliveredLock);
    for (const Delivered& d : delivered)
      if (d.info.frameType != 101) pictures.push_back(d);
    return pictures;
  }
  size_t SoundBlocks() {
    std::lock_guard lock(deliveredLock);
    return size_t(std::count_if(delivered.begin(), delivered.end(), [](const Delivered& d) { return d.info.frameType == 101; }));
  }

  platform::ModuleHandle module = nullptr;
  Entries lib{};
  testsupport::TempDir folder{"openlibs"};
};

TEST_P(OpenLibrary, IndexesAndPlaysEveryPictureAndTheSound) {
  const std::string path = folder.File("rec.bin");
  const samplegen::MakerRecording recording = Write(path, true);
  ASSERT_EQ(lib.OpenFile(kPort, path.c_str()), 1) << "error " << lib.GetLastError(kPort);
  EXPECT_EQ(lib.GetFileTotalFrames(kPort), 25);
  EXPECT_EQ(lib.GetFileTime(kPort), 1);  // 25 pictures at 25 per second
  // The index is complete at open: a callback registered now hears of it at once.
  EXPECT_EQ(lib.SetFileRefCallBack(kPort, &IndexDone, 77), 1);
  // Exactly one call, made during SetFileRefCallBack itself, carrying the user value 77.
  EXPECT_EQ(indexCalls, (std::vector<std::pair<int32_t, int32_t>>{{kPort, 77}}));
  EXPECT_EQ(lib.PlaySoundShare(kPort), 1);
  PlayToTheEnd();
  EXPECT_EQ(lib.GetPlayPos(kPort), 0.0f);  // stopped: back at the start

  const std::vector<Delivered> pictures = Pictures();
  ASSERT_EQ(pictures.size(), 25u);
  const int w = 176, h = 144, lumaSize = w * h, chromaSize = lumaSize / 4;
  for (size_t n = 0; n < pictures.size(); ++n) {
    SCOPED_TRACE("picture " + std::to_string(n));
    const Delivered& p = pictures[n];
    EXPECT_EQ(p.port, kPort);
    EXPECT_EQ(p.info.width, w);
    EXPECT_EQ(p.info.height, h);
    EXPECT_EQ(p.info.frameType, 3);
    EXPECT_EQ(p.info.frameRate, 25);
    // Stamps advance 40 ms per picture at 25 per second: picture n carries n x 40.
    EXPECT_EQ(p.info.stamp, int32_t(n * 40));
    // One planar 4:2:0 picture: 25344 luma bytes plus two 6336-byte chroma planes, 38016 in all.
    ASSERT_EQ(p.size, lumaSize + 2 * chromaSize);
    const std::vector<uint8_t>& source = recording.sources[n].yuv;
    EXPECT_GT(samplegen::PsnrY(p.data.data(), source.data(), w, h), 30.0);
    // The plane after the luma is U, or V where the library's callers expect Y, V, U.
    const size_t expectedFirst = GetParam().chromaVFirst ? size_t(lumaSize + chromaSize) : size_t(lumaSize);
    // The chroma plane is scored as an 88 x 72 picture against whichever source plane the case
    // expects first.
    EXPECT_GT(samplegen::PsnrY(p.data.data() + lumaSize, source.data() + expectedFirst, w / 2, h / 2), 30.0);
  }

  // Sound: 16-bit mono blocks with the sample rate in the frame-rate word,
  // about as long as the pictures.
  std::lock_guard lock(deliveredLock);
  size_t samples = 0;
  // The lock taken above stays held to the end of the test while the sound blocks are scanned.
  for (const Delivered& d : delivered) {
    if (d.info.frameType != 101) continue;
    EXPECT_EQ(d.info.width, 0);
    EXPECT_EQ(d.info.frameRate, recording.soundSampleRate);
    EXPECT_EQ(d.size % 2, 0);
    samples += size_t(d.size) / 2;
  }
  // 25 pictures last one second, so the samples must come to more than 0.8 and at most 1.1
  // seconds' worth at the sample rate.
  EXPECT_GT(samples, size_t(recording.soundSampleRate) * 8 / 10);
  EXPECT_LE(samples, size_t(recording.soundSampleRate) * 11 / 10);
}

TEST_P(OpenLibrary, SoundOnlyWhereTheLibraryDeliversItUnasked) {
  const std::string path = folder.File("rec.bin");
  Write(path, true, 10);
  ASSERT_EQ(lib.OpenFile(kPort, path.c_str()), 1);
  PlayToTheEnd();  // PlaySoundShare never called
  EXPECT_EQ(Pictures().size(), 10u);
  // Cases marked soundOnlyWhenSwitchedOn must deliver no sound blocks here; the others deliver
  // sound anyway.
  if (GetParam().soundOnlyWhenSwitchedOn)
    EXPECT_EQ(SoundBlocks(), 0u);
  else
    EXPECT_GT(SoundBlocks(), 0u);
}

TEST_P(OpenLibrary, PlayStartsAtTheFrameSetBefore) {
  const std::string path = folder.File("rec.bin");
  Write(path, false, 30);
  ASSERT_EQ(lib.OpenFile(kPort, path.c_str()), 1);
  EXPECT_EQ(lib.SetCurrentFrameNum(kPort, 30), 0);  // past the last frame
  ASSERT_EQ(lib.SetCurrentFrameNum(kPort, 17), 1);  // a delta frame: decoding starts at key frame 12
  PlayToTheEnd();
  const std::vector<Delivered> pictures = Pictures();
  // Frames 17 to 29 arrive, 13 pictures; key frame 12 and the delta frames up to 16 are not passed
  // on.
  ASSERT_EQ(pictures.size(), 13u);
  // 17 x 40 = 680 ms for the first, 29 x 40 = 1160 ms for the last.
  EXPECT_EQ(pictures.front().info.stamp, 17 * 40);
  EXPECT_EQ(pictures.back().info.stamp, 29 * 40);
}

// Damage: a recording cut short plays what it holds; after junk the readers
// find the next packet or pack, losing at most the frames the junk hit.
TEST_P(OpenLibrary, DamagedRecordingsPlayWhatTheyHold) {
  const std::string path = folder.File("rec.bin");
  Write(path, true, 30);
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // fewestPictures is the floor each damage must still yield out of 30: 15 for the two-thirds cut,
  // 25 after 5000 junk bytes, allowing up to five lost frames.
  const struct {
    const char* what;
    std::string bytes;
    size_t fewestPictures;
  } cases[] = {
      {"cut at two thirds", whole.substr(0, whole.size() * 2 / 3), 15},
      {"junk in the middle",
       whole.substr(0, whole.size() / 2) + std::string(5000, '\xA5') + whole.substr(whole.size() / 2), 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes the same file name and reopens the same port, so the CloseFile at the end
    // of each round must succeed first.
    const std::string damaged = folder.Write("damaged.bin", c.bytes);
    ASSERT_EQ(lib.OpenFile(kPort, damaged.c_str()), 1) << lib.GetLastError(kPort);
    {
      std::lock_guard lock(deliveredLock);
      // Cleared per case so deliveries from the previous round are not counted again.
      delivered.clear();
    }
    PlayToTheEnd();
    const size_t pictures = Pictures().size();
    EXPECT_GE(pictures, c.fewestPictures);
    // The count may not exceed what the library's own index reports for the damaged file.
    EXPECT_LE(pictures, size_t(lib.GetFileTotalFrames(kPort)));
    EXPECT_EQ(lib.CloseFile(kPort), 1);
  }
}

TEST_P(OpenLibrary, FailuresAnswerZeroWithACode) {
  const std::string other = folder.File("other.bin");
  samplegen::MakerRecordingOptions o;
  // The other recording uses the opposite layout, so each library is offered the format only its
  // counterpart reads.
  o.layout = GetParam().layout == samplegen::MakerLayout::DhavPackets ? samplegen::MakerLayout::ImkhProgramStream
                                                                      : samplegen::MakerLayout::DhavPackets;
  o.frames = 5;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, other).ok());
  const std::string missing = folder.File("missing.bin");

  // The codes pinned here: 2 with nothing open, 7 for a missing file, 17 for the other layout, 1
  // for a port outside the table.
  EXPECT_EQ(lib.Play(kPort, nullptr), 0);  // nothing open
  EXPECT_EQ(lib.GetLastError(kPort), 2);
  EXPECT_EQ(lib.OpenFile(kPort, missing.c_str()), 0);
  EXPECT_EQ(lib.GetLastError(kPort), 7);
  EXPECT_EQ(lib.OpenFile(kPort, other.c_str()), 0);  // the other library's layout
  EXPECT_EQ(lib.GetLastError(kPort), 17);
  // A null path fails too, and a port with nothing open reports zero frames and position 0.
  EXPECT_EQ(lib.OpenFile(kPort, nullptr), 0);
  EXPECT_EQ(lib.GetFileTotalFrames(kPort), 0);
  EXPECT_EQ(lib.GetPlayPos(kPort), 0.0f);
  EXPECT_EQ(lib.OpenFile(-1, other.c_str()), 0);  // ports outside the table
  EXPECT_EQ(lib.OpenFile(32, other.c_str()), 0);
  // The error for an out-of-range port can still be read back at that same port number.
  EXPECT_EQ(lib.SetDecCallBack(32, &Collect), 0);
  EXPECT_EQ(lib.GetLastError(32), 1);
}

// Four cases: each library with an H.264 and an MPEG-4 recording in its own layout.
INSTANTIATE_TEST_SUITE_P(
    Libraries, OpenLibrary,
    ::testing::Values(LibraryCase{"PlayCtrl.dll", "PlayM4_", samplegen::MakerLayout::ImkhProgramStream,
                                  samplegen::Codec::H264, true, true},
                      LibraryCase{"PlayCtrl.dll", "PlayM4_", samplegen::MakerLayout::ImkhProgramStream,
                                  samplegen::Codec::MPEG4, true, true},
                      LibraryCase{"dhplay.dll", "PLAY_", samplegen::MakerLayout::DhavPackets,
                                  samplegen::Codec::H264, false, false},
                      LibraryCase{"dhplay.dll", "PLAY_", samplegen::MakerLayout::DhavPackets,
                                  samplegen::Codec::MPEG4, false, false}),
    [](const auto& info) {
      // Names come from the prefix and the codec, giving four distinct test names.
      return std::string(info.param.prefix == std::string("PLAY_") ? "dhplay" : "PlayCtrl") +
             (info.param.codec == samplegen::Codec::H264 ? "H264" : "Mpeg4");
    });

}  // namespace
