// The settings dialog: what it opens with, its enabling rules and texts,
// the delete-source warning, and OK writing every option to Converter.ini
// (read back by the settings loader) while Cancel writes nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "platform/Paths.h"
#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

// One slider position and the label text AmplifyPercentText must produce for it.
struct PercentCase {
  int position;
  const char* text;
};
// GoogleTest prints a failing parameter through this overload, so a failure is named by its slider
// position instead of the struct's raw bytes.
void PrintTo(const PercentCase& c, std::ostream* os) { *os << "position " << c.position; }

class AmplifyPercentTest : public ::testing::TestWithParam<PercentCase> {};

// The expected texts fit a gain of 100·2^((position−50)/10) percent, rounded: position 0 gives
// 3.125, shown as "3%", and position 101 gives about 3429.6, shown as "3430%".
TEST_P(AmplifyPercentTest, SliderPositionShowsTheRoundedGain) {
  EXPECT_EQ(AmplifyPercentText(GetParam().position), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Positions, AmplifyPercentTest,
                         ::testing::Values(PercentCase{0, "3%"}, PercentCase{50, "100%"}, PercentCase{60, "200%"},
                                           PercentCase{101, "3430%"}));

// Looks a child up by object name and type. On a miss it records a non-fatal failure that carries
// the name and returns nullptr, so a renamed or retyped control is reported by name.
template <typename T>
T* Control(QDialog* dialog, const char* name) {
  T* control = dialog->findChild<T*>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

TEST_F(MainWindowTest, SettingsDialogWritesEveryOptionToConverterIni) {
  // SetUp points the window at this same path, so this is where OK has to write.
  const std::string file = folder.File("config/Converter.ini");
  const std::string outputs = folder.File("outputs");
  settings.defaultFolder = folder.Path();
  // The box presenter returns `answer` only for Question boxes. Yes lets the deleteSource tick
  // stay, where the second test's No takes it back.
  answer = MessageAnswer::Yes;  // to the delete-source warning
  // The fixture hands the dialog over once its modal loop is running. This handler must end it
  // with accept or reject, or the click below never returns.
  onDialog = [&](QDialog* dialog) {
    // Opened from the settings in memory: the folder follows its check box,
    // the slider the amplify check box, the size edits "Custom".
    EXPECT_TRUE(Control<QCheckBox>(dialog, "sameAsSource")->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(dialog, "defaultFolder")->isEnabled());
    EXPECT_FALSE(Control<QSlider>(dialog, "amplifyFactor")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, "customWidth")->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(dialog, "speed")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(dialog, "overwrite")->isChecked());

    // The folder edit is enabled only while sameAsSource is unticked, so the tick is removed
    // before the text is typed.
    Control<QCheckBox>(dialog, "sameAsSource")->setChecked(false);
    EXPECT_TRUE(Control<QLineEdit>(dialog, "defaultFolder")->isEnabled());
    Control<QLineEdit>(dialog, "defaultFolder")->setText(QString::fromStdString(outputs));
    Control<QCheckBox>(dialog, "audio")->setChecked(false);
    Control<QLineEdit>(dialog, "extensions")->setText("264;DAV");
    Control<QLineEdit>(dialog, "description")->setText("Recordings");
    Control<QRadioButton>(dialog, "skip")->setChecked(true);
    Control<QCheckBox>(dialog, "deleteSource")->setChecked(true);
    Control<QCheckBox>(dialog, "fileTime")->setChecked(true);
    Control<QCheckBox>(dialog, "amplify")->setChecked(true);
    EXPECT_TRUE(Control<QSlider>(dialog, "amplifyFactor")->isEnabled());
    // Position 60 is also one of AmplifyPercentTest's cases, so the label here must agree with
    // AmplifyPercentText.
    Control<QSlider>(dialog, "amplifyFactor")->setValue(60);
    EXPECT_EQ(Control<QLabel>(dialog, "amplifyText")->text(), "200%");
    // Choosing kOutputCustom enables the size edits. The widths typed next are not multiples of 8,
    // so the read-back shows how they are adjusted.
    Control<QComboBox>(dialog, "resolution")->setCurrentIndex(kOutputCustom);
    EXPECT_TRUE(Control<QLineEdit>(dialog, "customWidth")->isEnabled());
    Control<QLineEdit>(dialog, "customWidth")->setText("355");
    Control<QLineEdit>(dialog, "customHeight")->setText("13");
    Control<QSpinBox>(dialog, "framePause")->setValue(5);
    dialog->accept();
  };
  // The click runs the dialog's modal loop inside it. By the time it returns, onDialog has
  // accepted and the file has been written.
  Button("settings")->click();
  ASSERT_EQ(dialogs, std::vector<std::string>{"settings"});
  ASSERT_EQ(boxes.size(), 1u);
  // The single box shown is the delete-source warning, text 112, answered Yes.
  EXPECT_EQ(boxes[0].text, 112);

  ASSERT_TRUE(platform::PathExists(file));
  // The file is read back with the loader rather than taken from the dialog, so these checks cover
  // what reached the disk.
  const Settings read = LoadSettings(file);
  EXPECT_EQ(read.defaultFolder, outputs);
  EXPECT_EQ(read.sameAsSourceFolder, 0);
  EXPECT_EQ(read.convertAudio, 0);
  EXPECT_EQ(read.userDefinedFilters, "264;DAV");
  EXPECT_EQ(read.filtersDescription, "Recordings");
  EXPECT_EQ(read.onDestinationExist, kSkipExisting);
  EXPECT_EQ(read.deleteSource, 1);
  EXPECT_EQ(read.modifyDestinationFileTime, 1);
  EXPECT_EQ(read.audioAmplify, 1);
  EXPECT_EQ(read.amplifyFactor, 60);
  EXPECT_EQ(read.outputResolution, kOutputCustom);
  EXPECT_EQ(read.outputVideoWidth, 352);  // 355 to the nearest multiple of 8
  EXPECT_EQ(read.outputVideoHeight, 16);  // raised to 16
  EXPECT_EQ(read.framePause, 5);
  // The settings in memory are the ones written.
  EXPECT_EQ(settings.defaultFolder, outputs);
  EXPECT_EQ(settings.outputVideoWidth, 352);

  // New rows take them.
  window->AddFiles({QString::fromStdString(Recording("cam.264"))});
  ASSERT_EQ(window->List().Jobs().size(), 1u);
  EXPECT_EQ(window->List().Jobs()[0].destPath, outputs + "/cam.avi");
  EXPECT_FALSE(window->List().Jobs()[0].convertAudio);
  EXPECT_EQ(window->List().Jobs()[0].customWidth, 352);
}

TEST_F(MainWindowTest, SettingsDialogKeepsRenameAndRefusedDeletionAndCancelWritesNothing) {
  // Memory holds kRenameExisting, yet the dialog opens with overwrite checked. Accepting without
  // touching the radios must still write kRenameExisting back.
  settings.onDestinationExist = kRenameExisting;
  answer = MessageAnswer::No;
  onDialog = [&](QDialog* dialog) {
    EXPECT_TRUE(Control<QRadioButton>(dialog, "overwrite")->isChecked());
    Control<QCheckBox>(dialog, "deleteSource")->setChecked(true);
    // The No answer from the presenter makes the dialog take the tick back, so 0 is what gets
    // written.
    EXPECT_FALSE(Control<QCheckBox>(dialog, "deleteSource")->isChecked());  // the warning said No
    dialog->accept();
  };
  Button("settings")->click();
  ASSERT_EQ(boxes.size(), 1u);
  const Settings read = LoadSettings(folder.File("config/Converter.ini"));
  EXPECT_EQ(read.onDestinationExist, kRenameExisting);
  EXPECT_EQ(read.deleteSource, 0);

  // Switching to a fresh path lets the test tell whether Cancel wrote anything. The file must not
  // appear, and convertAudio keeps 1 although the dialog unticked it.
  const std::string other = folder.File("other/Converter.ini");
  window->SetSettingsFile(other);
  onDialog = [&](QDialog* dialog) {
    Control<QCheckBox>(dialog, "audio")->setChecked(false);
    dialog->reject();
  };
  Button("settings")->click();
  EXPECT_FALSE(platform::PathExists(other));
  EXPECT_EQ(settings.convertAudio, 1);
}

}  // namespace
}  // namespace uitest
