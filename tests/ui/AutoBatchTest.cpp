// The main window's hidden "Auto batch" button: a batch file chosen in its
// file dialog converts the folder's recordings in batch mode, with the window
// shown or hidden as the file says and its notes shown first; a refused file
// and a cancelled dialog change nothing.
#include <QAction>
#include <QFileDialog>
#include <QSystemTrayIcon>

#include "testing/support/MediaProbe.h"
#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

// Helpers shared by the batch tests: writing a batch file, making the file dialog choose it, and
// checking that the run has ended.
class AutoBatchTest : public MainWindowTest {
 protected:
  // A batch file over the folder's *.264 recordings with `extra` lines.
  std::string BatchFile(const std::string& extra) {
    // Writes run.ini with the section header and a Source Path glob over the folder's *.264 files,
    // then appends `extra`, which the caller is expected to end with a newline.
    return folder.Write("run.ini", "[Batch Convert Setting]\nSource Path=" + folder.File("*.264") + "\n" + extra);
  }
  // The file dialog picks `path`.
  void Choose(const std::string& path) {
    // `path` is captured by value because the lambda runs only later, when the window opens its
    // dialog, after Choose has returned.
    onDialog = [path](QDialog* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      // The dialog must be set up to pick one existing .ini file with this single name filter.
      EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(files->defaultSuffix(), "ini");
      EXPECT_EQ(files->nameFilters(), QStringList{"Batch convert config files(*.ini)"});
      files->selectFile(QString::fromStdString(path));
      QMetaObject::invokeMethod(files, "accept");  // as the Open button does
    };
  }
  // Two done jobs are required because every test that uses this creates exactly two recordings,
  // a.264 and b.264.
  bool RunEnded() {
    const auto& jobs = window->List().Jobs();
    return !window->Runner().Converting() && jobs.size() == 2 && jobs[0].status == kJobDone &&
           jobs[1].status == kJobDone;
  }
};

// The first two fields are written as the "Show Main Window" and "Exit On Complete" values, and
// visible is what the window must be once the run starts.
struct BatchCase {
  const char* showMainWindow;
  const char* exitOnComplete;
  bool trayAvailable;
  bool visible;  // the window during the run
};

class AcceptedBatchTest : public AutoBatchTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(AcceptedBatchTest, ConvertsTheFolderInBatchModeWithTheWindowAsSet) {
  const BatchCase c = GetParam();
  Recording("a.264");
  Recording("b.264");
  // The lambda reads c by reference, and c lives for the whole test body.
  window->SetTrayAvailable([&] { return c.trayAvailable; });
  Choose(BatchFile(std::string("Show Main Window=") + c.showMainWindow + "\nExit On Complete=" + c.exitOnComplete));
  QPushButton* autoBatch = Button("autoBatch");
  EXPECT_EQ(autoBatch->text(), Text(113));

  autoBatch->click();
  // By the end of the click the file has switched on batch mode, added both recordings and started
  // converting.
  EXPECT_TRUE(settings.batchMode);
  ASSERT_EQ(Table()->rowCount(), 2);
  EXPECT_TRUE(window->Runner().Converting());
  EXPECT_FALSE(autoBatch->isEnabled());
  // A tray object exists in every case, including the one where no tray is available.
  ASSERT_NE(window->Tray(), nullptr);
  EXPECT_EQ(window->isVisible(), c.visible);
  // The button is disabled as well as hidden for the duration of the run.
  EXPECT_TRUE(autoBatch->isHidden());

  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  // With "Yes" the window must close once within 5000 ms; otherwise the button becomes usable
  // again.
  if (std::string(c.exitOnComplete) == "Yes")
    EXPECT_TRUE(SpinUntil([&] { return closed == 1; }, 5000));
  else
    EXPECT_TRUE(autoBatch->isEnabled());
  // At most one box may appear, and only the one saying that everything has been processed.
  EXPECT_TRUE(boxes.empty() || (boxes.size() == 1 && boxes[0].text == texts::kAllProcessed));
  for (const char* name : {"a.avi", "b.avi"}) {
    const testsupport::VideoFacts facts = testsupport::ProbeVideo(folder.File(name));
    EXPECT_TRUE(facts.ok) << name << ": " << facts.errors;
    // Each output must be readable and hold 12 frames.
    EXPECT_EQ(facts.frames, 12) << name;
  }
}

// Hiding needs both "No" and a tray, so the window stays visible when either is missing, and the
// "Exit Yes" case runs hidden.
INSTANTIATE_TEST_SUITE_P(Windows, AcceptedBatchTest,
                         ::testing::Values(BatchCase{"Yes", "No", true, true}, BatchCase{"No", "No", true, false},
                                           // Without a tray to reach it from, the window stays.
                                           BatchCase{"No", "No", false, true}, BatchCase{"No", "Yes", true, false}),
                         [](const auto& info) {
                           const BatchCase& c = info.param;
                           // For example, the second case is named "ShowNoExitNoWithTray".
                           return std::string("Show") + c.showMainWindow + "Exit" + c.exitOnComplete +
                                  (c.trayAvailable ? "WithTray" : "WithoutTray");
                         });

// The parameter is the whole text of the refused batch file.
class RefusedBatchTest : public AutoBatchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedBatchTest, SaysWhyAndChangesNothing) {
  Recording("a.264");
  window->SetTrayAvailable([] { return true; });
  // Setting a speed beforehand lets the test show that a refused file leaves the speed alone even
  // when it names one of its own.
  settings.convertSpeed = kSpeedMiddle;
  Choose(folder.Write("bad.ini", GetParam()));
  Button("autoBatch")->click();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, MessageStyle::Error);
  // The error's detail must name the file that was refused.
  EXPECT_TRUE(boxes[0].detail.contains("bad.ini")) << boxes[0].detail.toStdString();
  EXPECT_FALSE(settings.batchMode);
  EXPECT_EQ(settings.convertSpeed, kSpeedMiddle);
  // Every batch-related setting keeps the value it had before the click.
  EXPECT_EQ(settings.sameAsSourceFolder, 1);
  EXPECT_TRUE(settings.batchSourcePattern.empty());
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_FALSE(window->Runner().Converting());
  EXPECT_EQ(window->Tray(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Button("autoBatch")->isEnabled());
}

// The names follow the order of the values below, because info.index selects them.
constexpr const char* kRefusedNames[] = {"NoSource", "MissingSourceFolder", "UnknownWord", "MissingDestination"};
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedBatchTest,
    ::testing::Values("[Batch Convert Setting]\nConvert Speed=Low\n",
                      "[Batch Convert Setting]\nSource Path=/no/such/folder/*.264\n",
                      "[Batch Convert Setting]\nSource Path=/tmp/*.264\nConvert Speed=Fast\n",
                      "[Batch Convert Setting]\nSource Path=/tmp/*.264\nDestination Path=/no/such/out/\n"),
    [](const auto& info) { return std::string(kRefusedNames[info.index]); });

// A destination without a final separator names its parent folder: said once, then the run goes on.
TEST_F(AutoBatchTest, AnAcceptedFilesNotesAreShownBeforeTheRun) {
  Recording("a.264");
  Recording("b.264");
  window->SetTrayAvailable([] { return true; });
  Choose(BatchFile("Destination Path=" + folder.File("out") + "\nShow Main Window=Yes\n"));
  Button("autoBatch")->click();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].style, MessageStyle::Information);
  EXPECT_TRUE(boxes[0].detail.contains("does not end in a separator")) << boxes[0].detail.toStdString();
  // "out" has no final separator, so its parent, the test folder itself, becomes the default
  // folder instead of each source's own folder.
  EXPECT_EQ(settings.sameAsSourceFolder, 0);
  EXPECT_EQ(settings.defaultFolder, folder.Path());
  EXPECT_TRUE(window->Runner().Converting());
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  // The output lands in the parent folder next to the sources, so b.avi is looked for there.
  EXPECT_TRUE(testsupport::ProbeVideo(folder.File("b.avi")).ok);
}

TEST_F(AutoBatchTest, TheMenuItemOpensTheDialogAndCancelDoesNothing) {
  Recording("a.264");
  // The file is written but never chosen, because the dialog is cancelled.
  BatchFile("");
  QAction* action = window->findChild<QAction*>("autoBatchAction");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_TRUE(window->actions().contains(action));  // the window's context menu

  action->trigger();  // onDialog unset: the dialog is cancelled
  // The file dialog is logged as "other".
  EXPECT_EQ(dialogs, std::vector<std::string>{"other"});
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(settings.batchMode);
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_EQ(window->Tray(), nullptr);
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace uitest
