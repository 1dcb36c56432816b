// PlayerBackend over the stand-ins whose libraries decode their recordings' sound (HB, GV both, TK:T9, LM): the sound blocks reach the decode callback in each library's form (frame type, rate word, reported size) through the kind's adapter, the tone intact and in step with the pictures, and only once switched on where the library waits for PlaySound.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "platform/MessageLoop.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/SoundCheck.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;
using namespace std::chrono_literals;

namespace {

constexpr int kFrames = 20;
constexpr int32_t kPort = 1;  // not the engine's port 0: GV plays at the recording's own pace, without the clock detour

struct Block {
  FrameInfo info;
  std::vector<uint8_t> bytes;
  size_t picturesBefore;
};
std::mutex blocksLock;
std::vector<Block> blocks;
size_t pictureCount = 0;
void OnFrame(int32_t, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  std::lock_guard lock(blocksLock);
  if (info->width != 0 && info->height != 0 && info->frameType != frametypes::kPcm16) {
    ++pictureCount;
    return;
  }
  blocks.push_back({*info, std::vector<uint8_t>(buffer, buffer + std::max(size, 0)), pictureCount});
}

struct SoundCase {
  const char* name;
  BackendKind kind;
  BackendVariant variant;
  samplegen::MakerLayout layout;
  int32_t frameType;     // as the decode callback gets it
  int32_t rateWord;      // the FrameInfo's frame-rate word
  int32_t reportedSize;  // bytes the call reports
  int32_t soundBytes;    // of them, the picture's 40 ms of sound
  int sampleRate;
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

bool WaitsForPlaySound(const KindPolicy& policy) {
  return policy.soundBeforePlay == SoundSwitch::PlaySound || policy.soundAfterPlay == SoundSwitch::PlaySound;
}

class LibrarySound : public ::testing::TestWithParam<SoundCase> {
 protected:
  // Plays the recording to its end through the kind's library, with the
  // policy's sound switches when `switchSound`.
  void PlayThrough(bool switchSound) {
    const SoundCase& c = GetParam();
    samplegen::MakerRecordingOptions o;
    o.layout = c.layout;
    o.frames = kFrames;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, folder.File("rec.bin"));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.soundSampleRate, c.sampleRate);

    const KindPolicy policy = PolicyFor(DefaultBackendTable(), c.kind, c.variant);
    std::atomic<int> ends{0};
    platform::MessageLoop window([&](const platform::Message& m) -> intptr_t {
      const bool indexNotice = policy.indexNoticeInEndMessage && (m.wParam >> 16) == 2;  // LM's
      if (m.id == 1453 && !indexNotice) ++ends;
      return 0;
    });
    PlayerBackend backend;
    ASSERT_EQ(backend.Attach(c.kind, c.variant, kPort, window.Window()), 1) << backend.LastAttachError();
    backend.SetFileEndMsg(window.Window(), 1453);
    ASSERT_EQ(backend.OpenFile(folder.File("rec.bin")), 1) << backend.GetLastError();
    if (policy.renewNoticesAfterOpen) backend.SetFileEndMsg(window.Window(), 1453);
    {
      std::lock_guard lock(blocksLock);
      blocks.clear();
      pictureCount = 0;
    }
    EXPECT_EQ(backend.SetDecCallBack(&OnFrame), 1);
    if (!switchSound && WaitsForPlaySound(policy)) backend.StopSound();  // as an earlier test may have left it
    if (switchSound && policy.soundBeforePlay == SoundSwitch::PlaySound) backend.PlaySound();
    EXPECT_EQ(backend.Play(window.Window()), 1);
    if (switchSound && policy.soundAfterPlay == SoundSwitch::PlaySound) backend.PlaySound();
    EXPECT_TRUE(window.RunUntil([&] { return ends.load() > 0; }, 60s)) << "no end message";
    backend.Stop();
    backend.CloseFile();
    EXPECT_EQ(backend.Detach(), 1);
  }

  testsupport::ScopedEnv path{"TRELVIX_LIBRARY_PATH", std::string(STANDIN_LIBRARY_DIR)};
  testsupport::TempDir folder{"library-sound"};
};

TEST_P(LibrarySound, EachPicturesSoundComesInTheLibrarysFormAfterIt) {
  const SoundCase& c = GetParam();
  PlayThrough(true);
  std::lock_guard lock(blocksLock);
  EXPECT_EQ(pictureCount, size_t(kFrames));
  // Sound switched on after Play may miss what the library decoded before the switch.
  const bool switchedAfterPlay =
      PolicyFor(DefaultBackendTable(), c.kind, c.variant).soundAfterPlay == SoundSwitch::PlaySound;
  ASSERT_LE(blocks.size(), size_t(kFrames));
  const size_t missed = size_t(kFrames) - blocks.size();
  ASSERT_LE(missed, switchedAfterPlay ? 2u : 0u);
  std::vector<int16_t> tone;
  for (size_t n = 0; n < blocks.size(); ++n) {
    const Block& b = blocks[n];
    EXPECT_EQ(b.info.width, 0);
    EXPECT_EQ(b.info.height, 0);
    EXPECT_EQ(b.info.frameType, c.frameType);
    EXPECT_EQ(b.info.frameRate, c.rateWord);
    ASSERT_EQ(b.bytes.size(), size_t(c.reportedSize)) << "block " << n;
    EXPECT_EQ(b.picturesBefore, missed + n + 1) << "block " << n;
    // Past the sound, a library's buffer holds silence.
    for (size_t i = size_t(c.soundBytes); i < b.bytes.size(); ++i) ASSERT_EQ(b.bytes[i], 0) << "block " << n;
    const size_t first = tone.size();
    tone.resize(first + size_t(c.soundBytes) / 2);
    std::memcpy(tone.data() + first, b.bytes.data(), size_t(c.soundBytes));
  }
  EXPECT_NEAR(testsupport::ToneFrequency(tone, c.sampleRate), 440.0, 5.0);
}

TEST_P(LibrarySound, WithoutItsSwitchALibraryThatWaitsForPlaySoundStaysSilent) {
  const SoundCase& c = GetParam();
  const bool waits = WaitsForPlaySound(PolicyFor(DefaultBackendTable(), c.kind, c.variant));
  PlayThrough(false);
  std::lock_guard lock(blocksLock);
  EXPECT_EQ(pictureCount, size_t(kFrames));
  EXPECT_EQ(blocks.size(), waits ? 0u : size_t(kFrames));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LibrarySound,
    ::testing::Values(
        // HB: its own sound type, 16-bit at 8000 Hz.
        SoundCase{"Hb", kKindHB, kVariantHB, samplegen::MakerLayout::HbHeader, 1538, 8000, 640, 640, 8000},
        // GV: the library's whole 1024-byte sound buffer, 640 bytes of it sound.
        SoundCase{"GvGx", kKindGV, kVariantGX, samplegen::MakerLayout::GvGx, frametypes::kPcm16, 8000, 1024, 640, 8000},
        SoundCase{"GvG6", kKindGV, kVariantG6, samplegen::MakerLayout::GvG6, frametypes::kPcm16, 8000, 1024, 640, 8000},
        // TK:T9's sound adapter: type 101, rate word 0.
        SoundCase{"TkT9", kKindTK, kVariantT9, samplegen::MakerLayout::TkT9, frametypes::kPcm16, 0, 1280, 1280, 16000},
        // LM's adapter, format 2: type 101, rate word 25.
        SoundCase{"Lm", kKindLM, kVariantLM, samplegen::MakerLayout::LmChunks, frametypes::kPcm16, 25, 1280, 1280, 16000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
