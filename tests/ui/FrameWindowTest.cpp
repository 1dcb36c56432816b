// The hidden frame window: it shows the main window at start, stays hidden
// itself, and lets the main window go when that was closed; an automatic
// batch run converts the folder's recordings and, with "Exit On
// Complete", closes by itself with the run's exit status; the tray menu.
#include <QMenu>
#include <QSystemTrayIcon>

#include "converter/ui/FrameWindow.h"
#include "testing/support/MediaProbe.h"
#include "tests/ui/UiFixture.h"
#include "tools/samplegen/RecordingWriter.h"

namespace uitest {
namespace {

TEST(FrameWindowTest, ShowsTheMainWindowAndReleasesItWhenItCloses) {
  Settings settings;
  FrameWindow frame(settings);
  ASSERT_NE(frame.Main(), nullptr);
  EXPECT_FALSE(frame.isVisible());
  EXPECT_EQ(frame.windowTitle(), "trelvix");
  EXPECT_TRUE(frame.Main()->isVisible());
  frame.Main()->findChild<QPushButton*>("close")->click();
  EXPECT_TRUE(SpinUntil([&] { return frame.Main() == nullptr; }, 5000));
}

class BatchRunTest : public ::testing::TestWithParam<bool> {};

// Without a tray (none on the offscreen platform) the window shows, so that
// the run can be followed and ended.
TEST_P(BatchRunTest, ConvertsTheRecognisedRecordingsAndClosesWhenSoSet) {
  const bool exitOnComplete = GetParam();
  testsupport::TempDir folder{"trelvix-batch"};
  for (const char* name : {"a.264", "b.264"}) {
    samplegen::RecordingOptions o;
    o.formatId = 1;
    o.frames = 12;
    o.width = 176;
    o.height = 144;
    ASSERT_TRUE(samplegen::WriteRecording(o, folder.File(name)).ok());
  }
  folder.Write("notes.264", std::string(2000, 'x'));  // not a recording: left out
  Settings settings;
  settings.batchMode = true;
  settings.showTrayIcon = true;
  settings.exitOnComplete = exitOnComplete;
  settings.batchSourcePattern = folder.File("*.264");

  FrameWindow frame(settings);
  std::vector<int> shown;
  frame.Main()->SetBoxPresenter([&](const ShownBox& box) {
    shown.push_back(box.text);
    return MessageAnswer::Ok;
  });
  ASSERT_TRUE(SpinUntil([&] { return frame.Main() != nullptr && frame.Main()->Table()->rowCount() == 2; }, 10000));
  EXPECT_TRUE(frame.Main()->isVisible());
  if (exitOnComplete) {
    ASSERT_TRUE(SpinUntil([&] { return frame.Main() == nullptr; }));
    EXPECT_EQ(frame.ExitStatus(), 0);
    EXPECT_TRUE(shown.empty());
  } else {
    // The run ends with its rows done and the window open for the next one.
    ASSERT_TRUE(SpinUntil([&] {
      const auto& jobs = frame.Main()->List().Jobs();
      return !frame.Main()->Runner().Converting() && jobs.size() == 2 && jobs[1].status == kJobDone;
    }));
    EXPECT_TRUE(SpinUntil([&] { return shown == std::vector<int>{texts::kAllProcessed}; }, 5000));
    EXPECT_TRUE(frame.Main()->isVisible());
  }
  for (const char* name : {"a.avi", "b.avi"}) {
    const testsupport::VideoFacts facts = testsupport::ProbeVideo(folder.File(name));
    EXPECT_TRUE(facts.ok) << name << ": " << facts.errors;
    EXPECT_EQ(facts.frames, 12) << name;
  }
}

TEST_F(MainWindowTest, TheBatchTrayMenuShowsTheWindowAndExitsLikeClose) {
  Recording("cam.264");
  settings.batchMode = true;
  settings.showTrayIcon = true;
  settings.batchSourcePattern = folder.File("*.264");
  window->RunBatch();
  ASSERT_NE(window->Tray(), nullptr);
  const QList<QAction*> items = window->Tray()->contextMenu()->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), Text(107));
  EXPECT_EQ(window->Tray()->contextMenu()->defaultAction(), items[0]);
  EXPECT_EQ(items[1]->text(), Text(38));
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), Text(7));
  ASSERT_TRUE(window->Runner().Converting());

  window->hide();
  items[0]->trigger();
  EXPECT_TRUE(window->isVisible());
  // Exit asks as Close does while a job converts.
  answer = MessageAnswer::No;
  items[3]->trigger();
  EXPECT_EQ(boxes.back().text, 58);
  EXPECT_EQ(closed, 0);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Cell(0, kColumnStatus), Text(66));
  items[3]->trigger();
  EXPECT_EQ(closed, 1);
}

INSTANTIATE_TEST_SUITE_P(ExitOnComplete, BatchRunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Exits" : "StaysOpen"; });

}  // namespace
}  // namespace uitest
