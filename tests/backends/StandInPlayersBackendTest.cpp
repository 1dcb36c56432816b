// PlayerBackend over the stand-ins of kinds HE (both library files), HB, TE and JV: the variant's library file, re-attach by variant, each kind's call forms and units (HB's picture option and millisecond length, TE's percent positions, JV's SDK set-up and frame records) up to the pictures delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "platform/MessageLoop.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;
using namespace std::chrono_literals;

namespace {

constexpr int kFrames = 30;  // 1.2 s

std::mutex picturesLock;
std::vector<FrameInfo> pictures;
void OnFrame(int32_t, uint8_t*, int32_t, FrameInfo* info, int32_t, int32_t) {
  std::lock_guard lock(picturesLock);
  pictures.push_back(*info);
}

std::atomic<int> indexCalls{0};
void OnIndex(int32_t, int32_t) { ++indexCalls; }

struct StandInCase {
  const char* name;
  BackendKind kind;
  BackendVariant variant;
  samplegen::MakerLayout layout;
  const char* file;       // the library file loaded
  int32_t lengthMs;       // GetFileTimeMs of the 1.2 s recording
  int32_t pictureType;    // as delivered to the DecodeCallback
};
void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }

class StandInPlayers : public ::testing::TestWithParam<StandInCase> {
 protected:
  testsupport::ScopedEnv path{"TRELVIX_LIBRARY_PATH", std::string(STANDIN_LIBRARY_DIR)};
  testsupport::TempDir folder{"standin-players"};
};

TEST_P(StandInPlayers, PlayEveryPictureThroughTheKindsCallForms) {
  const StandInCase& c = GetParam();
  samplegen::MakerRecordingOptions o;
  o.layout = c.layout;
  o.frames = kFrames;
  o.width = 176;
  o.height = 144;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, folder.File("rec.bin")).ok());

  std::atomic<int> ends{0};
  platform::MessageLoop window([&](const platform::Message& m) -> intptr_t {
    if (m.id == 1453) ++ends;
    return 0;
  });
  PlayerBackend backend;
  ASSERT_EQ(backend.Attach(c.kind, c.variant, 0, window.Window()), 1) << backend.LastAttachError();
  EXPECT_NE(backend.LibraryText().find(std::string(STANDIN_LIBRARY_DIR "/") + c.file), std::string::npos)
      << backend.LibraryText();
  for (size_t i = 0; i < kOperationCount; ++i) EXPECT_EQ(backend.EntryProblem(Operation(i)), "") << OperationName(Operation(i));

  // The engine's order; a library that forgets its notices at open hears them again after it.
  const KindPolicy policy = PolicyFor(DefaultBackendTable(), c.kind, c.variant);
  indexCalls = 0;
  backend.SetFileEndMsg(window.Window(), 1453);
  backend.SetFileRefCallBack(&OnIndex, 7);
  ASSERT_EQ(backend.OpenFile(folder.File("rec.bin")), 1) << backend.GetLastError();
  if (policy.renewNoticesAfterOpen) {
    backend.SetFileEndMsg(window.Window(), 1453);
    backend.SetFileRefCallBack(&OnIndex, 7);
  }
  EXPECT_GE(indexCalls.load(), 1);
  EXPECT_EQ(backend.GetFileTotalFrames(), kFrames);
  EXPECT_EQ(backend.GetFileTime(), 1);
  EXPECT_EQ(backend.GetFileTimeMs(), c.lengthMs);
  // Positions are fractions here whatever unit the library counts in.
  EXPECT_EQ(backend.SetPlayPos(0.5f), 1);
  EXPECT_FLOAT_EQ(backend.GetPlayPos(), 0.5f);
  EXPECT_EQ(backend.SetPlayPos(0.0f), 1);

  {
    std::lock_guard lock(picturesLock);
    pictures.clear();
  }
  EXPECT_EQ(backend.SetDecCallBack(&OnFrame), 1);
  EXPECT_EQ(backend.Play(window.Window()), 1);
  EXPECT_TRUE(window.RunUntil([&] { return ends.load() > 0; }, 60s)) << "no end message";
  EXPECT_FLOAT_EQ(backend.GetPlayPos(), 1.0f);
  EXPECT_EQ(backend.Stop(), 1);
  EXPECT_EQ(backend.CloseFile(), 1);
  EXPECT_EQ(backend.Detach(), 1);

  std::lock_guard lock(picturesLock);
  ASSERT_EQ(pictures.size(), size_t(kFrames));
  for (size_t n = 0; n < pictures.size(); ++n) {
    EXPECT_EQ(pictures[n].width, 176);
    EXPECT_EQ(pictures[n].height, 144);
    EXPECT_EQ(pictures[n].stamp, int32_t(n * 40));
    EXPECT_EQ(pictures[n].frameType, c.pictureType);
    EXPECT_EQ(pictures[n].frameRate, 25);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandInPlayers,
    ::testing::Values(
        StandInCase{"HeH4", kKindHE, kVariantH4, samplegen::MakerLayout::HeMpg4, "libHIE_MP4Play.so", 1000,
                    frametypes::kPlanarI420},
        StandInCase{"HeCf", kKindHE, kVariantCF, samplegen::MakerLayout::HeCf, "libHTPLAYSDK.so", 1000,
                    frametypes::kPlanarI420},
        StandInCase{"Hb", kKindHB, kVariantHB, samplegen::MakerLayout::HbHeader, "libHBPlaySDK.so", 1200,
                    frametypes::kPackedYUYV},
        StandInCase{"Te", kKindTE, kVariantTE, samplegen::MakerLayout::TeBlocks, "libPlaySdk.so", 1000,
                    frametypes::kPlanarI420},
        StandInCase{"Jv", kKindJV, kVariantV8, samplegen::MakerLayout::JvsHeader, "libJVSDKP.so", 1000,
                    frametypes::kPlanarI420}),
    [](const auto& info) { return std::string(info.param.name); });

// Attaching the attached kind again keeps the library for HE and HB only while
// the variant is the same; TE and JV keep it whatever the variant.
TEST(StandInPlayersReattach, KeepTheLibraryAsTheKindSays) {
  testsupport::ScopedEnv path{"TRELVIX_LIBRARY_PATH", std::string(STANDIN_LIBRARY_DIR)};
  PlayerBackend backend;
  ASSERT_EQ(backend.Attach(kKindHE, kVariantH4, 0, nullptr), 1) << backend.LastAttachError();
  ASSERT_EQ(backend.Attach(kKindHE, kVariantCF, 0, nullptr), 1) << backend.LastAttachError();
  EXPECT_EQ(backend.Variant(), kVariantCF);
  EXPECT_NE(backend.LibraryText().find("libHTPLAYSDK.so"), std::string::npos) << backend.LibraryText();
  ASSERT_EQ(backend.Attach(kKindJV, kVariantV8, 0, nullptr), 1) << backend.LastAttachError();
  ASSERT_EQ(backend.Attach(kKindJV, TwoLetterCode("XX"), 0, nullptr), 1);
  EXPECT_EQ(backend.Variant(), kVariantV8);
  EXPECT_EQ(backend.Detach(), 1);
}

}  // namespace
