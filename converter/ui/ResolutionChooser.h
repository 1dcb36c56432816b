#pragma once
// The output-resolution controls of the add and settings dialogs: the list
// "Original", "Auto", "Custom" and the eight fixed sizes, and the custom
// width and height, editable only for "Custom".
#include <QWidget>

class QComboBox;
class QLineEdit;

namespace trelvix::ui {

class ResolutionChooser : public QWidget {
 public:
  // emptyUnlessCustom: choosing anything but "Custom" empties the size
  // edits, and choosing "Custom" fills them with `customWidth` x
  // `customHeight` (the add dialog); otherwise they keep their values.
  ResolutionChooser(bool emptyUnlessCustom, int customWidth, int customHeight, QWidget* parent = nullptr);

  // Index and size shown without the filling rule.
  void Show(int index, int width, int height);
  int Index() const;
  // The edits, at least 16 and rounded to a multiple of 8.
  int CustomWidth() const;
  int CustomHeight() const;

 private:
  void Changed(int index);

  bool emptyUnlessCustom_;
  int fillWidth_;
  int fillHeight_;
  QComboBox* list_;
  QLineEdit* width_;
  QLineEdit* height_;
};

}  // namespace trelvix::ui
