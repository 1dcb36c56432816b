// PlayerBackend over our own libPlayCtrl.so and libdhplay.so through the HK and NH columns: every entry bound,
// the standard call forms and units, pictures straight to the converter's DecodeCallback; an entry the library
// lacks is named.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "platform/MessageLoop.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;
using namespace std::chrono_literals;

namespace {

// The lock guards pictures between the decode callback and the test body, which reads the list
// only after playback has ended.
std::mutex picturesLock;
std::vector<FrameInfo> pictures;
void OnFrame(int32_t, uint8_t*, int32_t, FrameInfo* info, int32_t, int32_t) {
  std::lock_guard lock(picturesLock);
  // Sound blocks are skipped, so only pictures are counted.
  if (info->frameType != frametypes::kPcm16) pictures.push_back(*info);
}

// Pairs each library's column with a recording layout that library parses.
struct ColumnCase {
  const BackendColumn* column;
  samplegen::MakerLayout layout;
};
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << BackendCodeText(c.column->kind); }

class OpenLibraryBackend : public ::testing::TestWithParam<ColumnCase> {};

// 25 frames at 25 per second make one second, so the duration is 1 s or 1000 ms and the stamps go
// up by 40 ms.
TEST_P(OpenLibraryBackend, PlaysAGeneratedRecordingThroughTheColumn) {
  const BackendColumn& column = *GetParam().column;
  testsupport::TempDir folder{"backends"};
  samplegen::MakerRecordingOptions o;
  o.layout = GetParam().layout;
  o.frames = 25;
  o.width = 176;
  o.height = 144;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, folder.File("rec.bin")).ok());

  std::atomic<int> ends{0};
  platform::MessageLoop window([&](const platform::Message& m) -> intptr_t {
    if (m.id == 1453) ++ends;
    return 0;
  });
  PlayerBackend backend;
  // Variant 0 and port 0 for both columns.
  ASSERT_EQ(backend.Attach(column.kind, 0, 0, window.Window()), 1) << backend.LastAttachError();
  // An entry is bound exactly where the column names one, and none reports a problem.
  for (size_t i = 0; i < kOperationCount; ++i) {
    EXPECT_EQ(backend.HasEntry(Operation(i)), column.entries[i] != nullptr) << OperationName(Operation(i));
    EXPECT_EQ(backend.EntryProblem(Operation(i)), "");
  }
  // The library text must show it was loaded from TRELVIX_BIN_DIR.
  EXPECT_NE(backend.LibraryText().find(TRELVIX_BIN_DIR), std::string::npos) << backend.LibraryText();
  backend.SetFileEndMsg(window.Window(), 1453);
  ASSERT_EQ(backend.OpenFile(folder.File("rec.bin")), 1) << backend.GetLastError();
  EXPECT_EQ(backend.GetFileTotalFrames(), 25);
  EXPECT_EQ(backend.GetFileTime(), 1);  // the library counts whole seconds
  EXPECT_EQ(backend.GetFileTimeMs(), 1000);
  {
    std::lock_guard lock(picturesLock);
    pictures.clear();
  }
  EXPECT_EQ(backend.SetDecCallBack(&OnFrame), 1);
  EXPECT_EQ(backend.Play(window.Window()), 1);
  EXPECT_TRUE(window.RunUntil([&] { return ends.load() > 0; }, 60s));
  // Once the end message has come, the position has reached the file's end.
  EXPECT_EQ(backend.GetPlayPos(), 1.0f);
  EXPECT_EQ(backend.Stop(), 1);
  EXPECT_EQ(backend.CloseFile(), 1);
  EXPECT_EQ(backend.Detach(), 1);

  std::lock_guard lock(picturesLock);
  ASSERT_EQ(pictures.size(), 25u);
  for (size_t n = 0; n < pictures.size(); ++n) {
    EXPECT_EQ(pictures[n].width, 176);
    EXPECT_EQ(pictures[n].stamp, int32_t(n * 40));
    EXPECT_EQ(pictures[n].frameType, frametypes::kPlanarI420);
    EXPECT_EQ(pictures[n].frameRate, 25);
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, OpenLibraryBackend,
                         ::testing::Values(ColumnCase{&kPlayCtrlColumn, samplegen::MakerLayout::ImkhProgramStream},
                                           ColumnCase{&kDhplayColumn, samplegen::MakerLayout::DhavPackets}),
                         [](const auto& info) { return BackendCodeText(info.param.column->kind); });

// Play's entry is renamed to one the library lacks: Attach still succeeds, Play returns 0 without
// a call, and only that operation reports a problem.
TEST(OpenLibraryBackendEntries, AnEntryTheLibraryLacksIsNamedButDoesNotFailAttach) {
  BackendColumn column = kPlayCtrlColumn;
  column.entries[size_t(Operation::Play)] = "PlayM4_NoSuchPlay";
  const BackendColumn* columns[] = {&column};
  PlayerBackend backend{columns};
  ASSERT_EQ(backend.Attach(kKindHK, 0, 0, nullptr), 1) << backend.LastAttachError();
  EXPECT_FALSE(backend.HasEntry(Operation::Play));
  EXPECT_EQ(backend.Play(nullptr), 0);
  EXPECT_EQ(backend.EntryProblem(Operation::Play),
            "libPlayCtrl.so at " TRELVIX_BIN_DIR "/libPlayCtrl.so cannot be used: it has no entry PlayM4_NoSuchPlay");
  EXPECT_EQ(backend.EntryProblem(Operation::OpenFile), "");
  // Detach clears both the entry problems and the library text.
  backend.Detach();
  EXPECT_EQ(backend.EntryProblem(Operation::Play), "");
  EXPECT_EQ(backend.LibraryText(), "");
}

}  // namespace
