// The main window's list and buttons: headings, widths and row height, the
// enabling rules, files added by a drop (accepted rows and notices for the
// rejected), and the Delete, Cleanup and Enter keys.
#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>

#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

// Tests the main window's list and buttons through the MainWindowTest fixture. Recording writes
// recognised recordings into the fixture's folder, and Junk writes files of repeated 'x' that
// recognition turns down, returning the path folder.Write gives back. Files reach the window
// through Drop or AddFiles, and each message box is recorded in boxes instead of being shown. The
// tests check header texts and widths against font metrics, the button enabling rules, row
// contents and notices after a drop, the Delete, Cleanup, Return and F1 keys, and row painting.
std::string Junk(const testsupport::TempDir& folder, const std::string& name, size_t size) {
  return folder.Write(name, std::string(size, 'x'));
}

TEST_F(MainWindowTest, ListHasSevenTitledColumnsOfTheirWidthsAndRowsOfAtLeast17Pixels) {
  // Heading text numbers and minimum widths, in column order.
  const int headings[] = {10, 11, 13, 16, 17, 18, 19};
  const int widths[] = {160, 128, 80, 60, 40, 60, 160};
  ASSERT_EQ(Table()->columnCount(), 7);
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(Table()->horizontalHeaderItem(c)->text(), Text(headings[c])) << c;
    EXPECT_FALSE(Text(headings[c]).isEmpty()) << c;
    // The given widths, grown where the font needs it.
    EXPECT_GE(Table()->columnWidth(c), widths[c]) << c;
    // Each column must be wider than its heading's text, so no heading is clipped.
    EXPECT_GT(Table()->columnWidth(c), Table()->fontMetrics().horizontalAdvance(Text(headings[c]))) << c;
  }
  // The status column must also fit every status text from 62 to 67.
  for (int status = 62; status <= 67; ++status)
    EXPECT_GT(Table()->columnWidth(kColumnStatus), Table()->fontMetrics().horizontalAdvance(Text(status))) << status;
  const int rowHeight = Table()->verticalHeader()->defaultSectionSize();
  EXPECT_GE(rowHeight, 17);
  // Row height is at least 17 and grows with the font.
  EXPECT_GE(rowHeight, Table()->fontMetrics().height());
  EXPECT_EQ(Table()->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(Table()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(window->windowTitle(), Text(9));
  EXPECT_EQ(ProgressText(), Text(texts::kProgressPrefix));
  EXPECT_EQ(window->findChild<QProgressBar*>("progress")->maximum(), 200);
}

TEST_F(MainWindowTest, ButtonsTakeTheirTextsAndAnEmptyListOnlyAllowsAdding) {
  // Object name of each button paired with the number of its text.
  const std::pair<const char*, int> labels[] = {{"add", 0},   {"delete", 1}, {"cleanup", 124}, {"preview", 2},
                                                {"start", 3}, {"stop", 4},   {"settings", 5},  {"close", 7}};
  for (const auto& [name, entry] : labels) {
    ASSERT_NE(Button(name), nullptr) << name;
    EXPECT_EQ(Button(name)->text(), Text(entry)) << name;
  }
  EXPECT_TRUE(Button("add")->isEnabled());
  // With no rows, only Add is enabled.
  for (const char* name : {"delete", "cleanup", "preview", "start", "stop"})
    EXPECT_FALSE(Button(name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, DropAddsRecognisedFilesInOrderAndGivesEachRejectedOneANotice) {
  const std::string first = Recording("first.264");
  // A .bin name is still accepted, so recognition goes by content and not by extension.
  const std::string second = Recording("second.bin", 12, 19);
  // The 600-byte junk file gets one notice, while the 512-byte one gets the same notice as the
  // missing file.
  const std::string unknown = Junk(folder, "unknown.264", 600);
  const std::string tiny = Junk(folder, "tiny.264", 512);
  const std::string missing = folder.File("missing.264");
  Drop(window.get(), {QString::fromStdString(first), QString::fromStdString(unknown), QString::fromStdString(tiny),
                      QString::fromStdString(second), QString::fromStdString(missing)});

  // Only the two recordings become rows, in drop order, even with rejected files dropped between
  // them.
  ASSERT_EQ(Table()->rowCount(), 2);
  ASSERT_EQ(window->List().Jobs().size(), 2u);
  EXPECT_EQ(Cell(0, kColumnName), "first.264");
  EXPECT_EQ(Cell(1, kColumnName), "second.bin");
  for (int row = 0; row < 2; ++row) {
    const ConversionJob& job = window->List().Jobs()[row];
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(Cell(row, kColumnTime)).hasMatch())
        << Cell(row, kColumnTime).toStdString();
    // Size in whole kilobytes by integer division; for example, 2047 bytes shows as "1 KB".
    EXPECT_EQ(Cell(row, kColumnSize), QString("%1 KB").arg(job.fileSize / 1024));
    // Picture size is written with a capital X, as in "176X144".
    EXPECT_EQ(Cell(row, kColumnPicture), QString("%1X%2").arg(job.width).arg(job.height));
    EXPECT_EQ(Cell(row, kColumnAudio), Text(job.hasAudio ? 20 : 21));
    EXPECT_EQ(Cell(row, kColumnStatus), Text(62));
    EXPECT_EQ(Cell(row, kColumnDestination).toStdString(), job.destPath);
  }
  // The destination keeps the source's folder and name and swaps the extension for .avi.
  EXPECT_EQ(window->List().Jobs()[0].destPath, folder.File("first.avi"));

  // One notice per rejected file, in drop order, naming the file.
  ASSERT_EQ(boxes.size(), 3u);
  const std::pair<std::string, int> notices[] = {{unknown, 26}, {tiny, 27}, {missing, 27}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i].text, notices[i].second) << i;
    EXPECT_EQ(boxes[i].caption, texts::kCaptionInformation);
    EXPECT_EQ(boxes[i].path.toStdString(), notices[i].first);
  }
  // Once rows exist, every list button is enabled; Stop stays off because nothing is converting.
  for (const char* name : {"delete", "cleanup", "preview", "start"}) EXPECT_TRUE(Button(name)->isEnabled()) << name;
  EXPECT_FALSE(Button("stop")->isEnabled());
}

TEST_F(MainWindowTest, DeleteKeyRemovesTheSelectedRowAndSelectsTheNextOne) {
  window->AddFiles({QString::fromStdString(Recording("a.264")), QString::fromStdString(Recording("b.264")),
                    QString::fromStdString(Recording("c.264"))});
  ASSERT_EQ(Table()->rowCount(), 3);
  Table()->selectRow(1);
  QTest::keyClick(Table(), Qt::Key_Delete);
  ASSERT_EQ(Table()->rowCount(), 2);
  ASSERT_EQ(window->List().Jobs().size(), 2u);
  // With b gone, c moves up to row 1 and the selection moves with it.
  EXPECT_EQ(Cell(1, kColumnName), "c.264");
  EXPECT_EQ(window->List().Jobs()[1].sourcePath, folder.File("c.264"));
  EXPECT_EQ(Table()->selectedRanges().value(0).topRow(), 1);

  // The last row deleted leaves no selection; Delete then asks for one.
  QTest::keyClick(Table(), Qt::Key_Delete);
  // After row 1 is deleted, the single remaining row is left unselected.
  EXPECT_TRUE(Table()->selectedRanges().isEmpty());
  Button("delete")->click();
  ASSERT_EQ(boxes.size(), 1u);
  // Delete without a selection shows notice 56 and removes nothing.
  EXPECT_EQ(boxes[0].text, 56);
  EXPECT_EQ(Table()->rowCount(), 1);
}

TEST_F(MainWindowTest, CleanupEmptiesTheListAndDisablesWhatNeedsRows) {
  window->AddFiles({QString::fromStdString(Recording("a.264")), QString::fromStdString(Recording("b.264"))});
  Button("cleanup")->click();
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_TRUE(window->List().Jobs().empty());
  for (const char* name : {"delete", "cleanup", "preview", "start"}) EXPECT_FALSE(Button(name)->isEnabled()) << name;
  EXPECT_TRUE(Button("add")->isEnabled());
}

TEST_F(MainWindowTest, EnterPreviewsTheSelectedRowAndAsksForASelectionWithoutOne) {
  window->AddFiles({QString::fromStdString(Recording("a.264"))});
  Table()->clearSelection();
  Button("preview")->click();
  ASSERT_EQ(boxes.size(), 1u);
  // Preview without a selection shows the same notice as Delete.
  EXPECT_EQ(boxes[0].text, 56);
  Table()->selectRow(0);
  QTest::keyClick(Table(), Qt::Key_Return);
  // Return on a selected row opens the preview without a box; the fixture records the dialog by
  // name.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dialogs, std::vector<std::string>{"preview"});
}

TEST_F(MainWindowTest, F1ShowsTheAboutBox) {
  window->activateWindow();
  // The window is made active first so the F1 key press reaches it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(Table(), Qt::Key_F1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, 32);
  EXPECT_EQ(boxes[0].caption, 31);
  EXPECT_TRUE(boxes[0].detail.startsWith(Text(33)));
}

TEST_F(MainWindowTest, TheSelectedRowIsDrawnInTheHighlightColourAndOthersInTheBaseColour) {
  window->AddFiles({QString::fromStdString(Recording("a.264")), QString::fromStdString(Recording("b.264"))});
  Table()->selectRow(0);
  const QImage image = Table()->viewport()->grab().toImage();
  // A point of each row's size cell right of its short text, off the grid.
  auto background = [&](int row) {
    const QRect cell = Table()->visualRect(Table()->model()->index(row, kColumnSize));
    // Sampled 3 pixels inside the cell's right edge, past the short "N KB" text and clear of the
    // grid line.
    return image.pixelColor(cell.right() - 3, cell.center().y());
  };
  const QPalette palette = Table()->palette();
  // The selected row is filled with the active palette's Highlight colour, and the other row with
  // Base.
  EXPECT_EQ(background(0), palette.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(background(1), palette.color(QPalette::Active, QPalette::Base));
  // Rows keep the default section height rather than being resized one by one.
  EXPECT_EQ(Table()->rowHeight(0), Table()->verticalHeader()->defaultSectionSize());
}

}  // namespace
}  // namespace uitest
