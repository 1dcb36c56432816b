#pragma once
// The settings dialog: every option of Converter.ini. OK puts the values
// into the settings in memory and writes the file; Cancel changes nothing.
#include <QDialog>
#include <string>

#include "converter/config/Settings.h"
#include "converter/ui/Boxes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace trelvix::ui {

class ResolutionChooser;

// "%d%%" of the amplify gain at slider position 0..101: 3% at 0, 100% at
// 50, 3430% at 101.
QString AmplifyPercentText(int position);

class SettingsDialog : public QDialog {
 public:
  // `file` is where OK writes the settings (Converter.ini).
  SettingsDialog(Settings& settings, std::string file, BoxPresenter presenter, QWidget* parent = nullptr);

  void accept() override;
  // False when OK could not write the file (the settings in memory changed).
  bool Saved() const { return saved_; }

 private:
  void UpdateEnabling();
  void DeleteSourceToggled(bool on);

  Settings& settings_;
  std::string file_;
  BoxPresenter presenter_;
  bool saved_ = false;

  QLineEdit* folder_;
  QPushButton* browse_;
  QCheckBox* sameAsSource_;
  QCheckBox* audio_;
  QComboBox* speed_;
  QLineEdit* extensions_;
  QLineEdit* description_;
  QRadioButton* skip_;
  QRadioButton* overwrite_;
  QCheckBox* deleteSource_;
  QCheckBox* fileTime_;
  QCheckBox* amplify_;
  QSlider* amplifyFactor_;
  QLabel* amplifyText_;
  ResolutionChooser* resolution_;
  QSpinBox* framePause_;
};

}  // namespace trelvix::ui
