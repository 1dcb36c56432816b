// Start, Stop and Close of the main window over real conversions: rows,
// progress and the current file follow the runner, every AVI file written
// is read by ffprobe, and a conversion is stopped or closed mid-way.
#include <QRegularExpression>
#include <QSet>

#include "platform/Paths.h"
#include "testing/support/MediaProbe.h"
#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

TEST_F(MainWindowTest, StartConvertsEveryRowWithStatusesAndProgressFollowing) {
  const std::vector<std::pair<std::string, int>> recordings = {{"one.264", 1}, {"two.bin", 19}, {"three.264", 1}};
  QStringList paths;
  // Each recording gets 12 frames, the count that every output is checked for below; "two.bin"
  // uses format id 19.
  for (const auto& [name, formatId] : recordings) paths << QString::fromStdString(Recording(name, 12, formatId));
  window->AddFiles(paths);
  ASSERT_EQ(Table()->rowCount(), 3);

  // What the window shows when the list reports its end.
  QString labelAtEnd, fileAtEnd;
  int positionAtEnd = -1;
  QStringList statusesAtEnd;
  QString countAtEnd;
  // The snapshot is taken while the end-of-list box is shown, before the window resets its
  // progress and file; every other box is ignored.
  onBox = [&](const ShownBox& box) {
    if (box.text != texts::kAllProcessed) return;
    countAtEnd = window->findChild<QLabel*>("jobCount")->text();
    labelAtEnd = ProgressText();
    positionAtEnd = ProgressPosition();
    fileAtEnd = CurrentFile();
    for (int row = 0; row < 3; ++row) statusesAtEnd << Cell(row, kColumnStatus);
  };

  Button("start")->click();
  // The first job starts within the click.
  EXPECT_EQ(Cell(0, kColumnStatus), Text(63));
  EXPECT_EQ(CurrentFile(), paths[0]);
  EXPECT_EQ(window->findChild<QLabel*>("jobCount")->text(), "1/3");
  EXPECT_TRUE(Button("stop")->isEnabled());
  // While a run is going, every control that would change the list is disabled.
  for (const char* name : {"start", "add", "delete", "cleanup", "preview"}) EXPECT_FALSE(Button(name)->isEnabled()) << name;

  QSet<QString> labels;
  // Each pass of the loop adds the current progress text, so every label shown along the way is
  // checked afterwards.
  ASSERT_TRUE(SpinUntil([&] {
    labels << ProgressText();
    return Showed(texts::kAllProcessed);
  }));
  for (const QString& label : labels)
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(Text(8)) + "(\\d\\d|100)%$").match(label).hasMatch() ||
                label == Text(8))
        << label.toStdString();
  EXPECT_EQ(statusesAtEnd, QStringList({Text(66), Text(66), Text(66)}));
  EXPECT_EQ(labelAtEnd, Text(8) + "100%");
  // At the end the bar sits at 200 while the label reads 100%.
  EXPECT_EQ(positionAtEnd, 200);
  EXPECT_EQ(fileAtEnd, paths[2]);
  EXPECT_EQ(countAtEnd, "3/3");
  // Afterwards: the prefix alone, no file, the list ready for another run.
  EXPECT_EQ(ProgressText(), Text(8));
  EXPECT_EQ(ProgressPosition(), 0);
  EXPECT_TRUE(CurrentFile().isEmpty());
  EXPECT_TRUE(window->findChild<QLabel*>("jobCount")->text().isEmpty());
  EXPECT_TRUE(Button("start")->isEnabled());
  EXPECT_FALSE(Button("stop")->isEnabled());
  EXPECT_EQ(boxes.size(), 1u);  // only the end of the list

  // Every output must be readable, with 12 frames at 176x144 and no custom size applied.
  for (const ConversionJob& job : window->List().Jobs()) {
    const testsupport::VideoFacts facts = testsupport::ProbeVideo(job.destPath);
    EXPECT_TRUE(facts.ok) << job.destPath << ": " << facts.errors;
    EXPECT_EQ(facts.frames, 12) << job.destPath;
    EXPECT_EQ(facts.width, 176);
    EXPECT_EQ(facts.height, 144);
  }
}

TEST_F(MainWindowTest, StopAsksAndEndsTheJobMidWayWithoutStartingTheNext) {
  // 400 frames keep the first job running long enough to be stopped part of the way through.
  window->AddFiles({QString::fromStdString(Recording("long.264", 400)), QString::fromStdString(Recording("next.264"))});
  Button("start")->click();
  ASSERT_EQ(Cell(0, kColumnStatus), Text(63));

  // Answering No leaves the conversion running after the question has been asked.
  answer = MessageAnswer::No;
  Button("stop")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, texts::kConfirmStop);
  EXPECT_TRUE(window->Runner().Converting());

  answer = MessageAnswer::Yes;
  Button("stop")->click();
  // Answering Yes stops the run within the click itself.
  EXPECT_FALSE(window->Runner().Converting());
  EXPECT_EQ(Cell(0, kColumnStatus), Text(65));
  // Late messages of the stopped job change nothing.
  SpinUntil([] { return false; }, 500);
  EXPECT_EQ(Cell(0, kColumnStatus), Text(65));
  EXPECT_EQ(Cell(1, kColumnStatus), Text(62));
  EXPECT_EQ(ProgressText(), Text(8));
  EXPECT_TRUE(CurrentFile().isEmpty());
  EXPECT_TRUE(Button("start")->isEnabled());
  EXPECT_FALSE(Button("stop")->isEnabled());
  // No AVI file is left at the destination; a partial file kept elsewhere, if any, must still be
  // readable.
  EXPECT_FALSE(platform::PathExists(folder.File("long.avi")));
  const std::string kept = window->Runner().KeptPartialPath();
  if (!kept.empty()) {
    EXPECT_TRUE(testsupport::ProbeVideo(kept).ok) << kept;
  }
}

TEST_F(MainWindowTest, ClosingDuringAConversionAsksThenStopsAndCloses) {
  window->AddFiles({QString::fromStdString(Recording("long.264", 400))});
  Button("start")->click();
  ASSERT_TRUE(window->Runner().Converting());

  answer = MessageAnswer::No;
  Button("close")->click();
  ASSERT_EQ(boxes.size(), 1u);
  // With No, closing is refused: the window stays open and the run goes on.
  EXPECT_EQ(boxes[0].text, 58);
  EXPECT_EQ(boxes[0].caption, texts::kCaptionQuestion);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Runner().Converting());
  EXPECT_EQ(closed, 0);

  answer = MessageAnswer::Yes;
  window->close();  // the window's own close button
  // The window's own close asks again, in a second box; Yes stops the job and closes the window
  // exactly once.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Runner().Converting());
  EXPECT_EQ(Cell(0, kColumnStatus), Text(65));
  EXPECT_EQ(closed, 1);
  const std::string kept = window->Runner().KeptPartialPath();
  if (!kept.empty()) {
    EXPECT_TRUE(testsupport::ProbeVideo(kept).ok) << kept;
  }
}

TEST_F(MainWindowTest, FilesDroppedDuringAConversionJoinTheListWhenItEnds) {
  window->AddFiles({QString::fromStdString(Recording("first.264"))});
  Button("start")->click();
  ASSERT_TRUE(window->Runner().Converting());
  window->AddFiles({QString::fromStdString(Recording("later.264"))});
  // The new file gets a row straight away, while the run that is already going keeps to its own
  // jobs.
  EXPECT_EQ(Table()->rowCount(), 2);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(window->List().Jobs().size(), 2u);
  EXPECT_EQ(Cell(0, kColumnStatus), Text(66));
  EXPECT_EQ(Cell(1, kColumnStatus), Text(62));  // not part of the run it was dropped into
}

TEST_F(MainWindowTest, AFailedRowSaysWhyInItsTooltip) {
  settings.sameAsSourceFolder = 0;
  // The default folder does not exist, so every job fails when it tries to create its AVI file.
  settings.defaultFolder = folder.File("missing") + "/";
  window->AddFiles({QString::fromStdString(Recording("cam1.264")), QString::fromStdString(Recording("cam2.264"))});
  Button("start")->click();
  ASSERT_TRUE(RunToEnd());
  for (int row = 0; row < 2; ++row) {
    const ConversionJob& job = window->List().Jobs()[row];
    EXPECT_EQ(Cell(row, kColumnStatus), Text(64)) << row;
    ASSERT_FALSE(job.failure.empty()) << row;
    // A failed row's tooltip shows the job's failure text exactly.
    EXPECT_EQ(Table()->item(row, kColumnName)->toolTip().toStdString(), job.failure) << row;
  }
  EXPECT_TRUE(Showed(texts::kCannotCreateAvi));
}

}  // namespace
}  // namespace uitest
