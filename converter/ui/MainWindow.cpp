/*
 * Builds and runs the main conversion window: a QTableWidget of jobs, the buttons and shortcuts
 * that edit and run it, and a progress row fed by the ConversionRunner and JobList through the
 * Notifier callbacks. Files arrive from the add dialog, drops or a batch run; each goes through
 * JobForFile, gets a row, and joins the list, or held_ while a job converts, until ButtonsChanged
 * lets held jobs in. Table rows follow the list's jobs in order, then the held ones. Every box
 * goes through ShowBox, which holds the message window so runner messages wait until the box
 * closes.
 */
#include "converter/ui/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "converter/config/BatchFile.h"
#include "converter/engine/OptionsFromSettings.h"
#include "converter/ui/AddDialog.h"
#include "converter/ui/AppIcon.h"
#include "converter/ui/PathLabel.h"
#include "converter/ui/PreviewDialog.h"
#include "converter/ui/SettingsDialog.h"
#include "converter/ui/UiText.h"
#include "platform/vfw/Vfw.h"

namespace trelvix::ui {
namespace {

// Heading text entries and design widths, both in Column order; SetUpJobList scales the widths
// from 6 pixels per average character.
constexpr int kHeadingEntries[kColumnCount] = {10, 11, 13, 16, 17, 18, 19};
constexpr int kColumnWidths[kColumnCount] = {160, 128, 80, 60, 40, 60, 160};
constexpr int kNothingSelected = 56;
constexpr int kConfirmClose = 58;
constexpr int kAboutCaption = 31;
constexpr int kAboutText = 32;
constexpr int kAboutDetail = 33;
constexpr int kAboutItem = 38;
constexpr int kShowMainWindow = 107;
constexpr int kExit = 7;
constexpr int kAutoBatch = 113;
// The screenshot is taken once the conversion shown is this far (of 200).
constexpr int kScreenshotPosition = 66;
// The main dialog's size in dialog units (a quarter of the average character
// width, an eighth of the line height).
constexpr int kWidthUnits = 430;
constexpr int kHeightUnits = 286;

}  // namespace

MainWindow::MainWindow(Settings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      messages_([this](const platform::Message& m) -> intptr_t {
        // A close posted to the message window goes through reject, so it asks first while a job
        // converts; every other message goes to the job list.
        if (m.id == WM_CLOSE)
          reject();
        else
          list_.HandleMessage(m);
        return 0;
      }),
      runner_(backend_, *this),
      list_(runner_, *this),
      presenter_([this](const ShownBox& box) { return PresentBox(this, box); }),
      settingsFile_(SettingsFilePath()),
      trayAvailable_(&QSystemTrayIcon::isSystemTrayAvailable) {
  // The AVI file library stays initialised for the window's lifetime; the destructor releases it.
  vfw::AVIFileInit();
  // Nothing is drawn while a job converts: the message window serves as the
  // library's video window too.
  runner_.SetWindows(messages_.Handle(), messages_.Handle());
  // Options are copied from the settings here and again at each start.
  runner_.Options() = RunnerOptionsFor(settings_);
  list_.Options() = ListOptionsFor(settings_);
  BuildControls();
  UpdateButtons();
}

MainWindow::~MainWindow() {
  // A running job is stopped before the AVI library is released.
  if (runner_.Converting()) runner_.StopCurrent();
  vfw::AVIFileExit();
}

void MainWindow::BuildControls() {
  setWindowTitle(Text(9));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  setWindowIcon(AppIcon());

  table_ = new QTableWidget(this);
  table_->setObjectName("list");
  QStringList headings;
  for (int entry : kHeadingEntries) headings << Text(entry);
  // kRowHeight is a minimum; a taller font raises it.
  SetUpJobList(table_, headings, {std::begin(kColumnWidths), std::end(kColumnWidths)}, kRowHeight);
  // The filter turns Delete, and Return or Enter, on the table into delete and preview.
  table_->installEventFilter(this);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { OnPreview(); });

  // Buttons are not auto-default, so Enter in the dialog presses none of them; on the table Enter
  // means preview.
  auto button = [this](int entry, const char* name, void (MainWindow::*slot)()) {
    auto* b = new QPushButton(Text(entry), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  add_ = button(0, "add", &MainWindow::OnAdd);
  delete_ = button(1, "delete", &MainWindow::OnDelete);
  cleanup_ = button(124, "cleanup", &MainWindow::OnCleanup);
  preview_ = button(2, "preview", &MainWindow::OnPreview);
  start_ = new QPushButton(Text(3), this);
  start_->setObjectName("start");
  start_->setAutoDefault(false);
  connect(start_, &QPushButton::clicked, this, &MainWindow::OnStart);
  stop_ = new QPushButton(Text(4), this);
  stop_->setObjectName("stop");
  stop_->setAutoDefault(false);
  connect(stop_, &QPushButton::clicked, this, [this] { runner_.ConfirmAndStop(); });
  settingsButton_ = button(5, "settings", &MainWindow::OnSettings);
  close_ = new QPushButton(Text(7), this);
  close_->setObjectName("close");
  close_->setAutoDefault(false);
  // Close uses reject, the same path as Escape and the title bar's close button.
  connect(close_, &QPushButton::clicked, this, &MainWindow::reject);
  autoBatch_ = button(kAutoBatch, "autoBatch", &MainWindow::OnAutoBatch);
  autoBatch_->hide();

  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  // Positions run 0..200 and the label shows half: position 133 shows "66%".
  progress_->setRange(0, 200);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progressLabel_ = new QLabel(Text(texts::kProgressPrefix), this);
  progressLabel_->setObjectName("progressLabel");
  jobCount_ = new QLabel(this);
  jobCount_->setObjectName("jobCount");
  currentFile_ = new PathLabel(this);
  currentFile_->setObjectName("currentFile");

  // About: the window's context menu and F1.
  auto* about = new QAction(Text(kAboutItem), this);
  about->setShortcut(QKeySequence::HelpContents);
  connect(about, &QAction::triggered, this, &MainWindow::OnAbout);
  addAction(about);
  // The batch button stays hidden: the context menu and Ctrl+B press it.
  autoBatchAction_ = new QAction(Text(kAutoBatch) + "...", this);
  autoBatchAction_->setObjectName("autoBatchAction");
  autoBatchAction_->setShortcut(Qt::CTRL | Qt::Key_B);
  // The shortcut and menu entry click the hidden button, so both routes run OnAutoBatch;
  // UpdateButtons disables both while converting.
  connect(autoBatchAction_, &QAction::triggered, autoBatch_, &QPushButton::click);
  addAction(autoBatchAction_);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progressLabel_);
  progressRow->addWidget(progress_, 1);
  progressRow->addWidget(jobCount_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add_, delete_, cleanup_, preview_, autoBatch_, start_, stop_, settingsButton_})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addLayout(progressRow);
  layout->addWidget(currentFile_);
  layout->addLayout(buttons);

  const QFontMetrics metrics = fontMetrics();
  // Dialog units to pixels: with an average character 7 pixels wide and 16-pixel lines, 430 * 7 /
  // 4 = 752 by 286 * 16 / 8 = 572.
  resize(kWidthUnits * metrics.averageCharWidth() / 4, kHeightUnits * metrics.height() / 8);
}

MessageAnswer MainWindow::ShowBox(const ShownBox& box) {
  // The runner's messages wait while the box is open, so that no handler
  // runs inside the one that asked.
  MessageWindow::Hold hold(messages_);
  return presenter_(box);
}

MessageAnswer MainWindow::ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) {
  // An automatic batch run asks nothing and reports its failures in the
  // rows; its end shows in the tray when the window is hidden.
  if (settings_.batchMode) {
    // The all-processed notice goes to the tray only when the tray exists and the window is
    // hidden; otherwise it falls through to an ordinary box.
    if (text == texts::kAllProcessed && tray_ && !isVisible()) {
      tray_->showMessage(Text(9), Text(text), AppIcon());
      return MessageAnswer::Ok;
    }
    if (text != texts::kAllProcessed) return style == MessageStyle::Question ? MessageAnswer::No : MessageAnswer::Ok;
  }
  return ShowBox({text, caption, style, QString::fromStdString(detail), {}});
}

void MainWindow::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    // Each path is handled on its own: a rejected file shows its notice and the rest still follow.
    FileJob made = JobForFile(path, settings_);
    if (!made.job) {
      const Rejection& r = made.rejection;
      ShowBox({r.text, texts::kCaptionInformation, MessageStyle::Notice, r.detail, r.path});
      continue;
    }
    // The row is appended before the job is moved from, since AppendRow reads it.
    AppendRow(*made.job);
    // The runner holds on to the job that converts: the list grows only
    // while nothing converts.
    (runner_.Converting() ? held_ : list_.Jobs()).push_back(std::move(*made.job));
  }
  UpdateButtons();
}

void MainWindow::AppendRow(const ConversionJob& job) {
  // Rows go at the end, in the order their jobs join the list or held_.
  const int row = table_->rowCount();
  table_->insertRow(row);
  const QStringList texts = RowTexts(job);
  for (int c = 0; c < kColumnCount; ++c) {
    auto* item = new QTableWidgetItem(texts[c]);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table_->setItem(row, c, item);
  }
  // The destination cell's tip shows the full path a narrow column cuts off.
  table_->item(row, kColumnDestination)->setToolTip(texts[kColumnDestination]);
}

void MainWindow::SetRowTip(int row, const QString& tip) {
  if (row >= table_->rowCount()) return;
  for (int c = 0; c < kColumnCount; ++c)
    if (QTableWidgetItem* item = table_->item(row, c)) item->setToolTip(tip);
}

void MainWindow::TakeHeldJobs() {
  // Held jobs keep their order and follow the list's jobs, matching the order their rows were
  // appended.
  if (held_.empty() || runner_.Converting()) return;
  for (ConversionJob& job : held_) list_.Jobs().push_back(std::move(job));
  held_.clear();
}

void MainWindow::UpdateButtons() {
  const bool converting = runner_.Converting();
  const bool rows = table_->rowCount() > 0;
  stop_->setEnabled(converting);
  add_->setEnabled(!converting);
  autoBatch_->setEnabled(!converting);
  autoBatchAction_->setEnabled(!converting);
  // Start, preview, delete and cleanup need a row and no conversion; Add and the batch need only
  // no conversion; Stop only a conversion.
  for (QPushButton* b : {start_, preview_, delete_, cleanup_}) b->setEnabled(!converting && rows);
}

void MainWindow::JobFailed(size_t index, const ConversionJob& job) {
  SetRowTip(int(index), QString::fromStdString(job.failure));
}

void MainWindow::DestinationChanged(size_t index, const ConversionJob& job, const std::string& previous) {
  // An index with no row leaves the table as it is.
  if (QTableWidgetItem* item = table_->item(int(index), kColumnDestination)) {
    item->setText(QString::fromStdString(job.destPath));
    item->setToolTip(QString::fromStdString(job.destPath + "\n(instead of " + previous + ")"));
  }
}

void MainWindow::JobStatusChanged(size_t index, int32_t status) {
  QTableWidgetItem* item = table_->item(int(index), kColumnStatus);
  if (!item || status < kJobPending || status > kJobSkipped) return;
  item->setText(StatusText(status));
  // A skipped job's row tip names its destination, read from the destination cell.
  if (status == kJobSkipped) SetRowTip(int(index), table_->item(int(index), kColumnDestination)->text() + " exists");
}

void MainWindow::ProgressChanged(int position) {
  progress_->setValue(position);
  // Between runs the label shows the prefix alone.
  if (position == 0 && !runner_.Converting())
    progressLabel_->setText(Text(texts::kProgressPrefix));
  else
    progressLabel_->setText(Text(texts::kProgressPrefix) + QString::asprintf("%02d%%", position / 2));
  // The screenshot is taken once: SaveScreenshot clears the file name, so later positions skip it.
  if (!screenshotFile_.isEmpty() && runner_.Converting() && position >= kScreenshotPosition) SaveScreenshot();
}

void MainWindow::CurrentFileChanged(const std::string& path) {
  currentFile_->SetPath(QString::fromStdString(path));
  // The count is one-based: index 1 of 5 jobs shows "2/5"; an empty path clears it.
  jobCount_->setText(path.empty() ? QString()
                                  : QString("%1/%2").arg(list_.CurrentIndex() + 1).arg(list_.Jobs().size()));
}

void MainWindow::ButtonsChanged() {
  // Held jobs join before the buttons are updated; TakeHeldJobs does nothing while a job still
  // converts.
  TakeHeldJobs();
  UpdateButtons();
}

BoxPresenter MainWindow::Boxes() {
  return [this](const ShownBox& box) { return ShowBox(box); };
}

int MainWindow::RunDialog(QDialog& dialog) {
  if (dialogHook_) dialogHook_(&dialog);
  return dialog.exec();
}

void MainWindow::OnAdd() {
  AddDialog dialog(settings_, Boxes(), this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  // As in AddFiles, each row is appended before its job moves into the list, or into held_ while
  // converting.
  for (ConversionJob& job : dialog.TakeJobs()) {
    AppendRow(job);
    (runner_.Converting() ? held_ : list_.Jobs()).push_back(std::move(job));
  }
  UpdateButtons();
}

void MainWindow::OnStart() {
  // The settings may have changed since the last run.
  runner_.Options() = RunnerOptionsFor(settings_);
  list_.Options() = ListOptionsFor(settings_);
  list_.StartAll();
}

void MainWindow::OnDelete() {
  const QList<QTableWidgetSelectionRange> selected = table_->selectedRanges();
  if (selected.isEmpty()) {
    ShowBox({kNothingSelected, texts::kCaptionInformation, MessageStyle::Information, {}, {}});
    return;
  }
  // With nothing selected the notice shows even while converting; otherwise nothing is deleted
  // until the conversion ends.
  if (runner_.Converting()) return;
  const int row = selected.first().topRow();
  table_->removeRow(row);
  // The row number is also the list position, so row and job are removed together.
  list_.Jobs().erase(list_.Jobs().begin() + row);
  table_->clearSelection();
  // The row that moved up into the gap is selected: deleting row 2 of 5 selects the old row 3;
  // deleting the last row selects nothing.
  if (row < table_->rowCount()) table_->selectRow(row);
  UpdateButtons();
}

void MainWindow::OnCleanup() {
  if (runner_.Converting()) return;
  table_->setRowCount(0);
  list_.Jobs().clear();
  UpdateButtons();
}

void MainWindow::OnPreview() {
  const QList<QTableWidgetSelectionRange> selected = table_->selectedRanges();
  if (selected.isEmpty()) {
    ShowBox({kNothingSelected, texts::kCaptionInformation, MessageStyle::Information, {}, {}});
    return;
  }
  const int row = selected.first().topRow();
  // Nothing previews while converting, nor a row past the list's end.
  if (runner_.Converting() || row >= int(list_.Jobs().size())) return;
  const ConversionJob& job = list_.Jobs()[row];
  // The preview dialog gets the folder the job writes into.
  const QString folder = QFileInfo(QString::fromStdString(job.destPath)).absolutePath();
  // Previews use their own back end, not the runner's.
  PreviewDialog dialog(previewBackend_, job, folder, Boxes(), this);
  RunDialog(dialog);
}

void MainWindow::OnSettings() {
  SettingsDialog dialog(settings_, settingsFile_, Boxes(), this);
  RunDialog(dialog);
}

void MainWindow::OnAbout() {
  ShowBox({kAboutText, kAboutCaption, MessageStyle::Notice,
           Text(kAboutDetail) + "\nVersion " + QCoreApplication::applicationVersion(), {}});
}

void MainWindow::RunBatch() {
  // The tray icon comes first, since the window hides only when tray_ exists.
  if (settings_.showTrayIcon) PutTrayIcon();
  // Without a tray to reach it from, the window shows whatever the batch file says.
  if (settings_.showMainWindow || !tray_ || !trayAvailable_())
    show();
  else
    hide();
  // Only recognised recordings join a batch; an earlier run's outputs stay out.
  if (auto files = ExpandBatchSources(settings_.batchSourcePattern)) {
    // Files that fail recognition are left out silently, with no notice box.
    LeaveOutOwnOutputs(*files, settings_);
    for (const std::string& file : *files)
      if (FileJob made = JobForFile(QString::fromStdString(file), settings_); made.job) {
        AppendRow(*made.job);
        list_.Jobs().push_back(std::move(*made.job));
      }
  }
  UpdateButtons();
  // With nothing to convert and exitOnComplete set, the window closes once control returns to the
  // event loop, not inside RunBatch.
  if (list_.Jobs().empty() && settings_.exitOnComplete) {
    QTimer::singleShot(0, this, &MainWindow::reject);
    return;
  }
  // OnStart copies the options from the settings the batch file just set.
  OnStart();
}

void MainWindow::OnAutoBatch() {
  QFileDialog dialog(this, Text(kAutoBatch));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter("Batch convert config files(*.ini)");
  dialog.setDefaultSuffix("ini");
  // Cancelling leaves the settings and the list untouched.
  if (RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  BatchFileReport report;
  // A refused file leaves the settings as they were.
  if (!LoadBatchFile(path.toStdString(), settings_, &report)) {
    ShowBox({-1, texts::kCaptionError, MessageStyle::Error,
             "The batch file " + path + " cannot be used: " + QString::fromStdString(report.refusal) + ".", {}});
    return;
  }
  // Notes do not stop the run: they show in one box, a line each, and the batch then starts.
  if (!report.notes.empty()) {
    QStringList notes;
    for (const std::string& note : report.notes) notes << QString::fromStdString(note);
    ShowBox({-1, texts::kCaptionInformation, MessageStyle::Information, notes.join("\n"), {}});
  }
  RunBatch();
}

void MainWindow::PutTrayIcon() {
  // One tray icon per window; later batch runs reuse it.
  if (tray_) return;
  tray_ = new QSystemTrayIcon(AppIcon(), this);
  tray_->setToolTip(Text(9));
  auto* menu = new QMenu(this);
  menu->setObjectName("trayMenu");
  QAction* show = menu->addAction(Text(kShowMainWindow), this, &MainWindow::ShowMainWindow);
  menu->setDefaultAction(show);
  menu->addAction(Text(kAboutItem), this, &MainWindow::OnAbout);
  menu->addSeparator();
  menu->addAction(Text(kExit), this, &MainWindow::reject);
  tray_->setContextMenu(menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A single or double click on the icon brings the window back.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) ShowMainWindow();
  });
  // Shown when the desktop has a tray; Qt puts it back when the tray restarts.
  tray_->show();
}

void MainWindow::ShowMainWindow() {
  show();
  raise();
  activateWindow();
}

void MainWindow::SaveScreenshot() {
  const QString path = screenshotFile_;
  // The name is cleared before saving, so a failed save is reported once and not retried at each
  // position.
  screenshotFile_.clear();
  if (!grab().save(path, "PNG"))
    std::fprintf(stderr, "trelvix: the screenshot could not be saved to %s\n", qPrintable(path));
}

void MainWindow::reject() {
  if (runner_.Converting()) {
    if (ShowBox({kConfirmClose, texts::kCaptionQuestion, MessageStyle::Question, {}, {}}) != MessageAnswer::Yes) return;
    // Converting is checked again after the box; only a job still running is stopped.
    if (runner_.Converting()) runner_.StopCurrent();
  }
  QDialog::reject();
  // The closed handler runs after the dialog is rejected, and not when No kept it open.
  if (closed_) closed_();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted; dropEvent then keeps the local files alone.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  AddFiles(paths);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The keys act only when the matching button is enabled, so they follow UpdateButtons's rules;
    // a handled key goes no further.
    if (key == Qt::Key_Delete && delete_->isEnabled()) {
      OnDelete();
      return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && preview_->isEnabled()) {
      OnPreview();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace trelvix::ui
