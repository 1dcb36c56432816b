/*
 * Shows each stored option in a widget of its own, lays them out in one column, and on OK copies
 * every widget's value back into the shared Settings and writes them to the given file. The
 * constructor reads settings_ once; after that only the widgets hold the edits until accept, so
 * Cancel leaves the settings untouched. UpdateEnabling ties the folder and amplify controls to
 * their check boxes, and turning on source deletion asks for confirmation through the presenter
 * before it stays on.
 */
#include "converter/ui/SettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "converter/ui/ResolutionChooser.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {
namespace {

// Text-table entries: the confirmation question, and the pause row's label and default text.
constexpr int kConfirmDeleteSource = 112;
constexpr int kFramePauseLabel = 28;
constexpr int kFramePauseDefault = 29;

// Sets the object name and hands back the same pointer with its own type, so creation, naming and
// assignment fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

QString AmplifyPercentText(int position) {
  // Rounds the gain times 100 to the nearest whole percent.
  return QString::asprintf("%d%%", int(std::lround(100.0 * AmplifyGain(position))));
}

SettingsDialog::SettingsDialog(Settings& settings, std::string file, BoxPresenter presenter, QWidget* parent)
    : QDialog(parent), settings_(settings), file_(std::move(file)), presenter_(std::move(presenter)) {
  setWindowTitle(Text(5));

  folder_ = Named(new QLineEdit(QString::fromStdString(settings_.defaultFolder), this), "defaultFolder");
  browse_ = Named(new QPushButton(Text(24), this), "browseFolder");
  // Keeps Browse from becoming the dialog's default button, so Enter in a field still triggers OK.
  browse_->setAutoDefault(false);
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(this, Text(35), folder_->text());
    // A cancelled folder dialog returns an empty string, which leaves the typed folder as it was.
    if (!chosen.isEmpty()) folder_->setText(chosen);
  });
  sameAsSource_ = Named(new QCheckBox(Text(39), this), "sameAsSource");
  sameAsSource_->setChecked(settings_.sameAsSourceFolder != 0);
  connect(sameAsSource_, &QCheckBox::toggled, this, &SettingsDialog::UpdateEnabling);

  audio_ = Named(new QCheckBox(Text(25), this), "audio");
  audio_->setChecked(settings_.convertAudio != 0);
  // The speed only steers a maker's converter that is not bound here.
  speed_ = Named(new QComboBox(this), "speed");
  speed_->addItems({Text(72), Text(73), Text(74)});
  // A stored speed outside 0 to 2 shows as the first entry, and since accept writes the list's
  // index, OK turns a stored 5, for example, into 0.
  speed_->setCurrentIndex(settings_.convertSpeed >= 0 && settings_.convertSpeed <= 2 ? settings_.convertSpeed : 0);
  speed_->setEnabled(false);

  auto* types = new QGroupBox(Text(85), this);
  extensions_ = Named(new QLineEdit(QString::fromStdString(settings_.userDefinedFilters), types), "extensions");
  description_ = Named(new QLineEdit(QString::fromStdString(settings_.filtersDescription), types), "description");
  auto* typesLayout = new QFormLayout(types);
  typesLayout->addRow(Text(86), extensions_);
  typesLayout->addRow(Text(87), description_);

  skip_ = Named(new QRadioButton(Text(109), this), "skip");
  overwrite_ = Named(new QRadioButton(Text(110), this), "overwrite");
  auto* existing = new QButtonGroup(this);
  existing->addButton(skip_);
  existing->addButton(overwrite_);
  (settings_.onDestinationExist == kSkipExisting ? skip_ : overwrite_)->setChecked(true);

  deleteSource_ = Named(new QCheckBox(Text(111), this), "deleteSource");
  // Checked before the toggled signal is connected, so a stored on value does not bring up the
  // confirmation box while the dialog is built.
  deleteSource_->setChecked(settings_.deleteSource != 0);
  connect(deleteSource_, &QCheckBox::toggled, this, &SettingsDialog::DeleteSourceToggled);
  fileTime_ = Named(new QCheckBox(Text(123), this), "fileTime");
  fileTime_->setChecked(settings_.modifyDestinationFileTime != 0);

  amplify_ = Named(new QCheckBox(Text(114), this), "amplify");
  amplify_->setChecked(settings_.audioAmplify != 0);
  amplifyFactor_ = Named(new QSlider(Qt::Horizontal, this), "amplifyFactor");
  amplifyFactor_->setRange(0, 101);
  // QSlider clamps a stored factor outside 0 to 101, and accept saves the clamped position.
  amplifyFactor_->setValue(settings_.amplifyFactor);
  amplifyText_ = Named(new QLabel(AmplifyPercentText(settings_.amplifyFactor), this), "amplifyText");
  // Wide enough for five digits and a percent sign, the longest text, so the row does not shift
  // while the slider moves.
  amplifyText_->setMinimumWidth(fontMetrics().horizontalAdvance("00000%"));
  connect(amplifyFactor_, &QSlider::valueChanged, this,
          [this](int position) { amplifyText_->setText(AmplifyPercentText(position)); });
  connect(amplify_, &QCheckBox::toggled, this, &SettingsDialog::UpdateEnabling);

  // With false, switching the list away from Custom keeps the edits' numbers, and accept saves
  // them whichever entry is chosen.
  resolution_ = new ResolutionChooser(false, settings_.outputVideoWidth, settings_.outputVideoHeight, this);
  // Show sets the stored index and size without signals; an index outside the list shows the
  // original entry.
  resolution_->Show(settings_.outputResolution, settings_.outputVideoWidth, settings_.outputVideoHeight);

  // -1 shows "default": no key, the runner's own choice.
  framePause_ = Named(new QSpinBox(this), "framePause");
  framePause_->setRange(-1, kLongestFramePause);
  framePause_->setSuffix(" ms");
  // Qt shows this text in place of the minimum, -1, which accept turns back into no value.
  framePause_->setSpecialValueText(Text(kFramePauseDefault));
  framePause_->setValue(settings_.framePause.value_or(-1));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Text(22));
  buttons->button(QDialogButtonBox::Cancel)->setText(Text(23));
  // Connected to the override, so OK stores and saves before the dialog closes; Cancel only
  // rejects.
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel(Text(35), this));
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);
  auto* speedRow = new QHBoxLayout;
  speedRow->addWidget(new QLabel(Text(71), this));
  speedRow->addWidget(speed_);
  speedRow->addStretch(1);
  auto* existingRow = new QHBoxLayout;
  existingRow->addWidget(new QLabel(Text(108), this));
  existingRow->addWidget(skip_);
  existingRow->addWidget(overwrite_);
  existingRow->addStretch(1);
  auto* amplifyRow = new QHBoxLayout;
  amplifyRow->addWidget(amplify_);
  amplifyRow->addWidget(amplifyFactor_, 1);
  amplifyRow->addWidget(amplifyText_);
  auto* pauseRow = new QHBoxLayout;
  pauseRow->addWidget(new QLabel(Text(kFramePauseLabel), this));
  pauseRow->addWidget(framePause_);
  pauseRow->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(folderRow);
  layout->addWidget(sameAsSource_);
  layout->addWidget(audio_);
  layout->addLayout(speedRow);
  layout->addWidget(types);
  layout->addLayout(existingRow);
  layout->addWidget(deleteSource_);
  layout->addWidget(fileTime_);
  layout->addLayout(amplifyRow);
  layout->addWidget(resolution_);
  layout->addLayout(pauseRow);
  layout->addWidget(buttons);
  // Called once here so the first enabled states match the check boxes, since the toggled signals
  // fire only on later changes.
  UpdateEnabling();
}

void SettingsDialog::UpdateEnabling() {
  const bool ownFolder = !sameAsSource_->isChecked();
  folder_->setEnabled(ownFolder);
  browse_->setEnabled(ownFolder);
  amplifyFactor_->setEnabled(amplify_->isChecked());
  amplifyText_->setEnabled(amplify_->isChecked());
}

void SettingsDialog::DeleteSourceToggled(bool on) {
  // Only turning deletion on asks; the unchecking below emits toggled(false), which returns here
  // at once.
  if (!on) return;
  const MessageAnswer answer =
      presenter_({kConfirmDeleteSource, texts::kCaptionQuestion, MessageStyle::Question, {}, {}});
  // Any answer but Yes leaves deletion off.
  if (answer != MessageAnswer::Yes) deleteSource_->setChecked(false);
}

void SettingsDialog::accept() {
  Settings& s = settings_;
  // Every widget is copied into settings_ before SaveSettings, so memory holds the new values even
  // when the write fails.
  s.defaultFolder = folder_->text().toStdString();
  s.sameAsSourceFolder = sameAsSource_->isChecked();
  s.convertAudio = audio_->isChecked();
  s.convertSpeed = speed_->currentIndex();
  s.userDefinedFilters = extensions_->text().toStdString();
  s.filtersDescription = description_->text().toStdString();
  // "Rename" (2, from a batch file) stays unless Skip was chosen.
  if (skip_->isChecked())
    s.onDestinationExist = kSkipExisting;
  else if (s.onDestinationExist == kSkipExisting)
    s.onDestinationExist = kOverwriteExisting;
  s.deleteSource = deleteSource_->isChecked();
  s.modifyDestinationFileTime = fileTime_->isChecked();
  s.audioAmplify = amplify_->isChecked();
  s.amplifyFactor = amplifyFactor_->value();
  s.outputResolution = resolution_->Index();
  s.outputVideoWidth = resolution_->CustomWidth();
  s.outputVideoHeight = resolution_->CustomHeight();
  // A negative spin value is the default text, stored as no value.
  s.framePause = framePause_->value() < 0 ? std::nullopt : std::optional<int>(framePause_->value());
  saved_ = SaveSettings(file_, s);
  // A failed write is reported through the presenter with the reason text built here instead of a
  // table entry.
  if (!saved_) {
    const QString why = "The settings could not be written to " + QString::fromStdString(file_) + ".";
    presenter_({-1, texts::kCaptionError, MessageStyle::Error, why, {}});
  }
  // The dialog closes even after a failed write; callers learn of it only through Saved().
  QDialog::accept();
}

}  // namespace trelvix::ui
