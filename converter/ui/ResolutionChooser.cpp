/*
 * Builds a row of a label, the resolution list and two numeric edits, and keeps the edits' text
 * and enabled state in step with the list. Show sets a state quietly, with the list's signals
 * blocked, while a user's choice goes through Changed, which alone applies the filling rule. The
 * getters read the list index and turn the edits' text into rounded sizes.
 */
#include "converter/ui/ResolutionChooser.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "converter/config/Settings.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {
namespace {

// Appended after the three text entries, so the list holds eleven items.
constexpr const char* kFixedSizes[] = {"160 X 120", "176 X 144", "320 X 240", "352 X 240",
                                       "352 X 288", "640 X 480", "704 X 480", "704 X 576"};

QLineEdit* SizeEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // Limits typing to whole numbers from 0 to 9999; an emptied edit still reads as 0 through toInt.
  edit->setValidator(new QIntValidator(0, 9999, edit));
  edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("00000") + 12);
  return edit;
}

}  // namespace

ResolutionChooser::ResolutionChooser(bool emptyUnlessCustom, int customWidth, int customHeight, QWidget* parent)
    : QWidget(parent), emptyUnlessCustom_(emptyUnlessCustom), fillWidth_(customWidth), fillHeight_(customHeight) {
  list_ = new QComboBox(this);
  list_->setObjectName("resolution");
  list_->addItems({Text(119), Text(120), Text(121)});
  for (const char* size : kFixedSizes) list_->addItem(size);
  width_ = SizeEdit("customWidth", this);
  height_ = SizeEdit("customHeight", this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(Text(118), this));
  layout->addWidget(list_, 1);
  layout->addWidget(width_);
  layout->addWidget(new QLabel("X", this));
  layout->addWidget(height_);
  connect(list_, &QComboBox::currentIndexChanged, this, &ResolutionChooser::Changed);
  Show(kOutputOriginal, 0, 0);
}

void ResolutionChooser::Show(int index, int width, int height) {
  // Blocking the list keeps setCurrentIndex from reaching Changed, so the values passed here are
  // not replaced by the fill size.
  const QSignalBlocker block(list_);
  // An index outside the eleven items, such as -1 or 20, falls back to the original entry.
  list_->setCurrentIndex(index >= 0 && index < list_->count() ? index : kOutputOriginal);
  const bool custom = list_->currentIndex() == kOutputCustom;
  const bool shown = custom || !emptyUnlessCustom_;
  width_->setText(shown ? QString::number(width) : QString());
  height_->setText(shown ? QString::number(height) : QString());
  width_->setEnabled(custom);
  height_->setEnabled(custom);
}

void ResolutionChooser::Changed(int index) {
  const bool custom = index == kOutputCustom;
  // Without the filling rule the edits keep whatever they hold, and only their enabled state
  // follows the list.
  if (emptyUnlessCustom_) {
    width_->setText(custom ? QString::number(fillWidth_) : QString());
    height_->setText(custom ? QString::number(fillHeight_) : QString());
  }
  width_->setEnabled(custom);
  height_->setEnabled(custom);
}

int ResolutionChooser::Index() const { return list_->currentIndex(); }
// Empty or disabled edits read as 0 before rounding.
int ResolutionChooser::CustomWidth() const { return RoundCustomSize(width_->text().toInt()); }
int ResolutionChooser::CustomHeight() const { return RoundCustomSize(height_->text().toInt()); }

}  // namespace trelvix::ui
