#include "converter/ui/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "converter/backends/InHouseProbe.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/config/Destination.h"
#include "converter/engine/OptionsFromSettings.h"
#include "converter/ui/PathLabel.h"
#include "converter/ui/RowDelegate.h"
#include "converter/ui/UiText.h"
#include "platform/vfw/Vfw.h"

namespace trelvix::ui {
namespace {

constexpr int kHeadingEntries[kColumnCount] = {10, 11, 13, 16, 17, 18, 19};
constexpr int kColumnWidths[kColumnCount] = {160, 128, 80, 60, 40, 60, 160};
constexpr int kWithSound = 20;
constexpr int kWithoutSound = 21;
constexpr int kNothingSelected = 56;
constexpr int kConfirmClose = 58;
constexpr int kAboutCaption = 31;
constexpr int kAboutText = 32;
constexpr int kAboutDetail = 33;
constexpr int kAboutItem = 38;
// Notice texts for a file recognition rejects.
constexpr int kNotRecognised = 26;
constexpr int kUnreadableFile = 27;
constexpr int kLayoutUnsupported = 122;
// The main dialog's size in dialog units (a quarter of the average character
// width, an eighth of the line height).
constexpr int kWidthUnits = 430;
constexpr int kHeightUnits = 286;

QString StatusText(int32_t status) {
  return status >= kJobPending && status <= kJobSkipped ? Text(texts::kFirstStatusName + status) : QString();
}

QStringList RowTexts(const ConversionJob& job) {
  const QString source = QString::fromStdString(job.sourcePath);
  return {source.mid(source.lastIndexOf('/') + 1),
          QDateTime::fromSecsSinceEpoch(job.fileTime).toString("yyyy/MM/dd HH:mm:ss"),
          QString("%1 KB").arg(job.fileSize / 1024),
          QString("%1X%2").arg(job.width).arg(job.height),
          Text(job.hasAudio ? kWithSound : kWithoutSound),
          StatusText(job.status),
          QString::fromStdString(job.destPath)};
}

// Why recognition turned a file down, beyond the notice's text.
QString RejectionDetail(int result) {
  if (result != kUnknownFormat) return {};
  const std::string problem = InHouseLibraryProblem();
  return problem.empty() ? QString() : QString::fromStdString("The playback library " + problem);
}

int RejectionText(int result) {
  switch (result) {
    case kUnreadable:
      return kUnreadableFile;
    case kUnsupportedLayout:
      return kLayoutUnsupported;
    default:
      return kNotRecognised;
  }
}

// A plain box with the texts of the entries; -1 entries are left out.
MessageAnswer ShowMessageBox(QWidget* parent, const ShownBox& box) {
  QMessageBox message(parent);
  message.setWindowTitle(box.caption >= 0 ? Text(box.caption) : QStringLiteral("Trelvix"));
  QString body = box.text >= 0 ? Text(box.text) : QString();
  if (!box.detail.isEmpty()) body += (body.isEmpty() ? "" : "\n\n") + box.detail;
  message.setText(body);
  switch (box.style) {
    case MessageStyle::Information:
      message.setIcon(QMessageBox::Information);
      break;
    case MessageStyle::Error:
      message.setIcon(QMessageBox::Critical);
      break;
    case MessageStyle::Question:
      message.setIcon(QMessageBox::Question);
      message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageStyle::Notice:
      break;
  }
  const int answer = message.exec();
  if (box.style != MessageStyle::Question) return MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace

MainWindow::MainWindow(Settings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      messages_([this](const platform::Message& m) -> intptr_t {
        if (m.id == WM_CLOSE)
          reject();
        else
          list_.HandleMessage(m);
        return 0;
      }),
      runner_(backend_, *this),
      list_(runner_, *this),
      presenter_([this](const ShownBox& box) { return ShowMessageBox(this, box); }) {
  vfw::AVIFileInit();
  // Nothing is drawn while a job converts: the message window serves as the
  // library's video window too.
  runner_.SetWindows(messages_.Handle(), messages_.Handle());
  runner_.Options() = RunnerOptionsFor(settings_);
  list_.Options() = ListOptionsFor(settings_);
  BuildControls();
  UpdateButtons();
}

MainWindow::~MainWindow() {
  if (runner_.Converting()) runner_.StopCurrent();
  vfw::AVIFileExit();
}

void MainWindow::BuildControls() {
  setWindowTitle(Text(9));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAcceptDrops(true);

  table_ = new QTableWidget(0, kColumnCount, this);
  table_->setObjectName("list");
  QStringList headings;
  for (int entry : kHeadingEntries) headings << Text(entry);
  table_->setHorizontalHeaderLabels(headings);
  for (int c = 0; c < kColumnCount; ++c) table_->setColumnWidth(c, kColumnWidths[c]);
  table_->horizontalHeader()->setSectionsClickable(false);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(true);
  table_->setItemDelegate(new RowDelegate(kRowHeight, table_));
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->installEventFilter(this);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { OnPreview(); });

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
  connect(start_, &QPushButton::clicked, this, [this] { list_.StartAll(); });
  stop_ = new QPushButton(Text(4), this);
  stop_->setObjectName("stop");
  stop_->setAutoDefault(false);
  connect(stop_, &QPushButton::clicked, this, [this] { runner_.ConfirmAndStop(); });
  settingsButton_ = button(5, "settings", &MainWindow::OnSettings);
  close_ = new QPushButton(Text(7), this);
  close_->setObjectName("close");
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &MainWindow::reject);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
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
  setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progressLabel_);
  progressRow->addWidget(progress_, 1);
  progressRow->addWidget(jobCount_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add_, delete_, cleanup_, preview_, start_, stop_, settingsButton_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addLayout(progressRow);
  layout->addWidget(currentFile_);
  layout->addLayout(buttons);

  const QFontMetrics metrics = fontMetrics();
  resize(kWidthUnits * metrics.averageCharWidth() / 4, kHeightUnits * metrics.height() / 8);
}

MessageAnswer MainWindow::ShowBox(const ShownBox& box) {
  // The runner's messages wait while the box is open, so that no handler
  // runs inside the one that asked.
  MessageWindow::Hold hold(messages_);
  return presenter_(box);
}

MessageAnswer MainWindow::ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) {
  return ShowBox({text, caption, style, QString::fromStdString(detail)});
}

void MainWindow::AddFiles(const QStringList& paths) {
  const JobOutputOptions output = OutputOptionsFor(settings_);
  for (const QString& path : paths) {
    const std::string source = path.toStdString();
    SourceInfo info;
    const int result = RecogniseSource(source, info);
    if (result != kRecognised) {
      const QString detail = RejectionDetail(result);
      ShowBox({RejectionText(result), texts::kCaptionInformation, MessageStyle::Notice,
               path + (detail.isEmpty() ? "" : "\n" + detail)});
      continue;
    }
    ConversionJob job = MakeConversionJob(source, DestinationFor(source, settings_), info, output.convertAudio,
                                          output.outputSize, output.customWidth, output.customHeight);
    AppendRow(job);
    // The runner holds on to the job that converts: the list grows only
    // while nothing converts.
    (runner_.Converting() ? held_ : list_.Jobs()).push_back(std::move(job));
  }
  UpdateButtons();
}

void MainWindow::AppendRow(const ConversionJob& job) {
  const int row = table_->rowCount();
  table_->insertRow(row);
  const QStringList texts = RowTexts(job);
  for (int c = 0; c < kColumnCount; ++c) {
    auto* item = new QTableWidgetItem(texts[c]);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table_->setItem(row, c, item);
  }
  table_->item(row, kColumnDestination)->setToolTip(texts[kColumnDestination]);
}

void MainWindow::SetRowTip(int row, const QString& tip) {
  if (row >= table_->rowCount()) return;
  for (int c = 0; c < kColumnCount; ++c)
    if (QTableWidgetItem* item = table_->item(row, c)) item->setToolTip(tip);
}

void MainWindow::TakeHeldJobs() {
  if (held_.empty() || runner_.Converting()) return;
  for (ConversionJob& job : held_) list_.Jobs().push_back(std::move(job));
  held_.clear();
}

void MainWindow::UpdateButtons() {
  const bool converting = runner_.Converting();
  const bool rows = table_->rowCount() > 0;
  stop_->setEnabled(converting);
  add_->setEnabled(!converting);
  for (QPushButton* b : {start_, preview_, delete_, cleanup_}) b->setEnabled(!converting && rows);
}

void MainWindow::JobFailed(size_t index, const ConversionJob& job) {
  SetRowTip(int(index), QString::fromStdString(job.failure));
}

void MainWindow::DestinationChanged(size_t index, const ConversionJob& job, const std::string& previous) {
  if (QTableWidgetItem* item = table_->item(int(index), kColumnDestination)) {
    item->setText(QString::fromStdString(job.destPath));
    item->setToolTip(QString::fromStdString(job.destPath + "\n(instead of " + previous + ")"));
  }
}

void MainWindow::JobStatusChanged(size_t index, int32_t status) {
  QTableWidgetItem* item = table_->item(int(index), kColumnStatus);
  if (!item || status < kJobPending || status > kJobSkipped) return;
  item->setText(StatusText(status));
  if (status == kJobSkipped) SetRowTip(int(index), table_->item(int(index), kColumnDestination)->text() + " exists");
}

void MainWindow::ProgressChanged(int position) {
  progress_->setValue(position);
  // Between runs the label shows the prefix alone.
  if (position == 0 && !runner_.Converting())
    progressLabel_->setText(Text(texts::kProgressPrefix));
  else
    progressLabel_->setText(Text(texts::kProgressPrefix) + QString::asprintf("%02d%%", position / 2));
}

void MainWindow::CurrentFileChanged(const std::string& path) {
  currentFile_->SetPath(QString::fromStdString(path));
  jobCount_->setText(path.empty() ? QString()
                                  : QString("%1/%2").arg(list_.CurrentIndex() + 1).arg(list_.Jobs().size()));
}

void MainWindow::ButtonsChanged() {
  TakeHeldJobs();
  UpdateButtons();
}

void MainWindow::OnAdd() {
  // Until the add dialog exists, chosen files are taken like dropped ones.
  QStringList patterns;
  for (const QString& extension : QString::fromStdString(settings_.userDefinedFilters).split(QRegularExpression("[;,]"), Qt::SkipEmptyParts))
    patterns << "*." + extension.trimmed().toLower() << "*." + extension.trimmed().toUpper();
  const QString filter = QString::fromStdString(settings_.filtersDescription) + " (" + patterns.join(' ') +
                         ");;All files (*)";
  AddFiles(QFileDialog::getOpenFileNames(this, Text(0), QString(), filter));
}

void MainWindow::OnDelete() {
  const QList<QTableWidgetSelectionRange> selected = table_->selectedRanges();
  if (selected.isEmpty()) {
    ShowBox({kNothingSelected, texts::kCaptionInformation, MessageStyle::Information, {}});
    return;
  }
  if (runner_.Converting()) return;
  const int row = selected.first().topRow();
  table_->removeRow(row);
  list_.Jobs().erase(list_.Jobs().begin() + row);
  table_->clearSelection();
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
  if (table_->selectedRanges().isEmpty()) {
    ShowBox({kNothingSelected, texts::kCaptionInformation, MessageStyle::Information, {}});
    return;
  }
  ShowBox({-1, texts::kCaptionInformation, MessageStyle::Information,
           "The preview is not part of this version yet."});
}

void MainWindow::OnSettings() {
  ShowBox({-1, texts::kCaptionInformation, MessageStyle::Information,
           "The settings dialog is not part of this version yet. The settings are read from " +
               QString::fromStdString(SettingsFilePath()) + "."});
}

void MainWindow::OnAbout() {
  ShowBox({kAboutText, kAboutCaption, MessageStyle::Notice,
           Text(kAboutDetail) + "\nVersion " + QCoreApplication::applicationVersion()});
}

void MainWindow::reject() {
  if (runner_.Converting()) {
    if (ShowBox({kConfirmClose, texts::kCaptionQuestion, MessageStyle::Question, {}}) != MessageAnswer::Yes) return;
    if (runner_.Converting()) runner_.StopCurrent();
  }
  QDialog::reject();
  if (closed_) closed_();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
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
