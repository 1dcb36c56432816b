// The add dialog: its file-type patterns, recordings added through it (by
// its own adding and by a drop) with notices for rejected files, the options
// stored per row with the custom size rounded, and what OK and Cancel hand
// to the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

struct PatternCase {
  std::string extensions;
  QStringList patterns;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << '"' << c.extensions << '"'; }

class FilterPatternsTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FilterPatternsTest, ExtensionsBecomeFileDialogPatterns) {
  EXPECT_EQ(FilterPatterns(GetParam().extensions), GetParam().patterns);
}

INSTANTIATE_TEST_SUITE_P(Lists, FilterPatternsTest,
                         ::testing::Values(PatternCase{"mp4, 264;*.mpg;", {"*.mp4", "*. 264", "*.mpg"}},
                                           PatternCase{"abcdefghijkl", {"*.abcdefghi"}}, PatternCase{"", {}},
                                           PatternCase{"MP4;;264", {"*.MP4", "*.264"}}));

TEST_F(MainWindowTest, AddDialogHandsOverItsRowsWithTheirOwnOptions) {
  const QString first = QString::fromStdString(Recording("first.264"));
  const QString second = QString::fromStdString(Recording("second.bin", 12, 19));
  const QString unknown = QString::fromStdString(folder.Write("unknown.264", std::string(600, 'x')));
  const QString third = QString::fromStdString(Recording("third.264"));
  const QString chosenDestination = QString::fromStdString(folder.File("elsewhere.avi"));
  settings.outputVideoWidth = 320;
  settings.outputVideoHeight = 240;

  onDialog = [&](QDialog* dialog) {
    auto* add = dynamic_cast<AddDialog*>(dialog);
    ASSERT_NE(add, nullptr);
    // No row is current yet: the options cannot be edited.
    EXPECT_FALSE(add->findChild<QLineEdit*>("destination")->isEnabled());
    add->AddFiles({first, unknown});
    Drop(add, {second, third});
    ASSERT_EQ(add->Table()->rowCount(), 3);

    // Row 0: another destination and no sound.
    add->Table()->setCurrentCell(0, 0);
    add->findChild<QLineEdit*>("destination")->setText(chosenDestination);
    add->findChild<QCheckBox*>("audio")->setChecked(false);
    // Row 1: the custom size, which the list fills from the settings.
    add->Table()->setCurrentCell(1, 0);
    EXPECT_EQ(add->findChild<QLineEdit*>("destination")->text().toStdString(), folder.File("second.avi"));
    auto* list = add->findChild<QComboBox*>("resolution");
    list->setCurrentIndex(kOutputCustom);
    EXPECT_EQ(add->findChild<QLineEdit*>("customWidth")->text(), "320");
    EXPECT_TRUE(add->findChild<QLineEdit*>("customWidth")->isEnabled());
    add->findChild<QLineEdit*>("customWidth")->setText("13");
    add->findChild<QLineEdit*>("customHeight")->setText("100");
    // Row 2 is deleted; its options go with it.
    add->Table()->setCurrentCell(2, 0);
    add->findChild<QComboBox*>("resolution")->setCurrentIndex(5);
    EXPECT_TRUE(add->findChild<QLineEdit*>("customWidth")->text().isEmpty());
    EXPECT_FALSE(add->findChild<QLineEdit*>("customWidth")->isEnabled());
    add->Table()->selectRow(2);
    add->findChild<QPushButton*>("delete")->click();
    EXPECT_EQ(add->Table()->rowCount(), 2);
    EXPECT_FALSE(add->findChild<QLineEdit*>("destination")->isEnabled());
    // Back on row 0: its own options come back.
    add->Table()->setCurrentCell(0, 0);
    EXPECT_EQ(add->findChild<QLineEdit*>("destination")->text(), chosenDestination);
    EXPECT_FALSE(add->findChild<QCheckBox*>("audio")->isChecked());
    add->accept();
  };
  Button("add")->click();

  ASSERT_EQ(dialogs, std::vector<std::string>{"add"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, 26);
  EXPECT_EQ(boxes[0].path, unknown);
  ASSERT_EQ(Table()->rowCount(), 2);
  const std::vector<ConversionJob>& jobs = window->List().Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].sourcePath, first.toStdString());
  EXPECT_EQ(jobs[0].destPath, chosenDestination.toStdString());
  EXPECT_FALSE(jobs[0].convertAudio);
  EXPECT_EQ(jobs[0].outputSize, kOutputOriginal);
  EXPECT_EQ(jobs[1].sourcePath, second.toStdString());
  EXPECT_EQ(jobs[1].outputSize, kOutputCustom);
  EXPECT_EQ(jobs[1].customWidth, 16);    // 13 raised to 16
  EXPECT_EQ(jobs[1].customHeight, 104);  // 100 rounded to a multiple of 8
  EXPECT_EQ(Cell(0, kColumnDestination), chosenDestination);
  EXPECT_EQ(Cell(1, kColumnName), "second.bin");
  EXPECT_TRUE(Button("start")->isEnabled());
}

TEST_F(MainWindowTest, CancellingTheAddDialogAddsNothing) {
  onDialog = [&](QDialog* dialog) {
    dynamic_cast<AddDialog*>(dialog)->AddFiles({QString::fromStdString(Recording("a.264"))});
    dialog->reject();
  };
  Button("add")->click();
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(Table()->rowCount(), 0);
  EXPECT_TRUE(window->List().Jobs().empty());
  EXPECT_FALSE(Button("start")->isEnabled());
}

TEST_F(MainWindowTest, DeleteInTheAddDialogWithoutASelectionAsksForOne) {
  onDialog = [&](QDialog* dialog) {
    dialog->findChild<QPushButton*>("delete")->click();
    dialog->reject();
  };
  Button("add")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, 56);
}

}  // namespace
}  // namespace uitest
