/*
 * Builds the add dialog: a table of jobs, Browse and Delete buttons, an options group for the
 * current row, and OK/Cancel. jobs_ and the table rows correspond by index, and current_ names the
 * job whose options the controls show. Because the controls are written back into jobs_[current_]
 * only by StoreOptions, it runs before the current row changes and before the dialog is accepted.
 * FilterPatterns turns the user-defined extensions into file-dialog patterns for Browse.
 */
#include "converter/ui/AddDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "converter/ui/JobRows.h"
#include "converter/ui/ResolutionChooser.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {
namespace {

constexpr int kColumns = 5;
// Text-table entries for the five column headings, in column order.
constexpr int kHeadingEntries[kColumns] = {10, 11, 13, 16, 17};
constexpr int kColumnWidths[kColumns] = {160, 128, 80, 60, 40};
constexpr int kRowHeight = 16;
// Text-table entry for the box shown when Delete is pressed with no row selected.
constexpr int kNothingSelected = 56;
constexpr int kMaxExtension = 9;

}  // namespace

// "*.avi;*.mp4,,dav" gives "*.avi", "*.mp4" and "*.dav": stars and dots are dropped and the empty
// extension between the two commas is left out.
QStringList FilterPatterns(const std::string& extensions) {
  QStringList patterns;
  std::string extension;
  auto finish = [&] {
    // An extension longer than 9 characters is cut, so "abcdefghijk" becomes "*.abcdefghi".
    if (!extension.empty()) patterns << QString::fromStdString("*." + extension.substr(0, kMaxExtension));
    extension.clear();
  };
  for (char c : extensions) {
    if (c == ',' || c == ';')
      finish();
    else if (c != '*' && c != '.')
      extension += c;
  }
  finish();
  return patterns;
}

AddDialog::AddDialog(const Settings& settings, BoxPresenter presenter, QWidget* parent)
    : QDialog(parent), settings_(settings), presenter_(std::move(presenter)) {
  setWindowTitle(Text(0));
  setAcceptDrops(true);

  table_ = new QTableWidget(this);
  table_->setObjectName("addList");
  QStringList headings;
  for (int entry : kHeadingEntries) headings << Text(entry);
  SetUpJobList(table_, headings, {std::begin(kColumnWidths), std::end(kColumnWidths)}, kRowHeight);
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) { CurrentRowChanged(row); });

  auto* browse = new QPushButton(Text(24), this);
  browse->setObjectName("browse");
  connect(browse, &QPushButton::clicked, this, &AddDialog::OnBrowse);
  auto* remove = new QPushButton(Text(82), this);
  remove->setObjectName("delete");
  connect(remove, &QPushButton::clicked, this, &AddDialog::OnDelete);
  // With auto-default off, a focused list button does not take the Enter key from OK.
  for (QPushButton* b : {browse, remove}) b->setAutoDefault(false);

  auto* options = new QGroupBox(Text(81), this);
  destination_ = new QLineEdit(options);
  destination_->setObjectName("destination");
  browseDestination_ = new QPushButton(Text(24), options);
  browseDestination_->setObjectName("browseDestination");
  browseDestination_->setAutoDefault(false);
  connect(browseDestination_, &QPushButton::clicked, this, &AddDialog::OnBrowseDestination);
  audio_ = new QCheckBox(Text(25), options);
  audio_->setObjectName("audio");
  audio_->setChecked(settings_.convertAudio != 0);
  resolution_ = new ResolutionChooser(true, settings_.outputVideoWidth, settings_.outputVideoHeight, options);
  auto* optionsLayout = new QGridLayout(options);
  optionsLayout->addWidget(new QLabel(Text(19), options), 0, 0);
  optionsLayout->addWidget(destination_, 0, 1);
  optionsLayout->addWidget(browseDestination_, 0, 2);
  optionsLayout->addWidget(audio_, 1, 0, 1, 3);
  optionsLayout->addWidget(resolution_, 2, 0, 1, 3);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Text(22));
  buttons->button(QDialogButtonBox::Cancel)->setText(Text(23));
  connect(buttons, &QDialogButtonBox::accepted, this, &AddDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(new QLabel(Text(78), this), 1);
  listButtons->addWidget(browse);
  listButtons->addWidget(remove);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(listButtons);
  layout->addWidget(table_, 1);
  layout->addWidget(options);
  layout->addWidget(buttons);
  // current_ is still -1 here, so the option controls start disabled and empty.
  ShowOptions();
  // Sized in font units, about 80 average characters wide and 28 lines tall.
  resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 28);
}

void AddDialog::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    FileJob made = JobForFile(path, settings_);
    if (!made.job) {
      const Rejection& r = made.rejection;
      // A rejected file gets a box carrying its path, and the rest of the files are still added.
      presenter_({r.text, texts::kCaptionInformation, MessageStyle::Notice, r.detail, r.path});
      continue;
    }
    const int row = table_->rowCount();
    table_->insertRow(row);
    const QStringList texts = RowTexts(*made.job);
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      // Without an editable flag the cells are read-only; each cell's tooltip shows the
      // destination.
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      item->setToolTip(texts[kColumnDestination]);
      table_->setItem(row, c, item);
    }
    // Appended after its row is inserted, so job index and row index stay equal.
    jobs_.push_back(std::move(*made.job));
  }
}

std::vector<ConversionJob> AddDialog::TakeJobs() {
  std::vector<ConversionJob> jobs = std::move(jobs_);
  // A moved-from vector is valid but unspecified, so it is cleared to make the list surely empty.
  jobs_.clear();
  return jobs;
}

void AddDialog::CurrentRowChanged(int row) {
  // Saves the edits of the row being left before the controls show the new one; a row outside
  // jobs_ selects nothing.
  StoreOptions();
  current_ = row >= 0 && row < int(jobs_.size()) ? row : -1;
  ShowOptions();
}

void AddDialog::StoreOptions() {
  if (current_ < 0 || current_ >= int(jobs_.size())) return;
  ConversionJob& job = jobs_[current_];
  const QString destination = destination_->text().trimmed();
  // An empty destination field keeps the job's existing path.
  if (!destination.isEmpty()) job.destPath = destination.toStdString();
  job.convertAudio = audio_->isChecked();
  job.outputSize = resolution_->Index();
  // Custom width and height are kept only for the custom size and are zeroed for any other.
  const bool custom = job.outputSize == kOutputCustom;
  job.customWidth = custom ? resolution_->CustomWidth() : 0;
  job.customHeight = custom ? resolution_->CustomHeight() : 0;
}

void AddDialog::ShowOptions() {
  const bool current = current_ >= 0;
  for (QWidget* w : std::initializer_list<QWidget*>{destination_, browseDestination_, audio_, resolution_})
    w->setEnabled(current);
  if (!current) {
    destination_->clear();
    resolution_->Show(kOutputOriginal, 0, 0);
    return;
  }
  const ConversionJob& job = jobs_[current_];
  destination_->setText(QString::fromStdString(job.destPath));
  audio_->setChecked(job.convertAudio);
  resolution_->Show(job.outputSize, job.customWidth, job.customHeight);
}

void AddDialog::OnBrowse() {
  QStringList filters;
  const QStringList patterns = FilterPatterns(settings_.userDefinedFilters);
  // The user's filter comes first, so the file dialog opens with it selected, for example
  // "Recordings (*.avi *.dav)".
  if (!patterns.isEmpty())
    filters << QString::fromStdString(settings_.filtersDescription) + " (" + patterns.join(' ') + ")";
  filters << "DVR Files (*.mp4 *.264 *.mpg)"
          << "All Files (*)";
  AddFiles(QFileDialog::getOpenFileNames(this, Text(0), QString(), filters.join(";;")));
}

void AddDialog::OnDelete() {
  const QList<QTableWidgetSelectionRange> selected = table_->selectedRanges();
  if (selected.isEmpty()) {
    presenter_({kNothingSelected, texts::kCaptionInformation, MessageStyle::Information, {}, {}});
    return;
  }
  // Only the top row of the first selected range is removed.
  const int row = selected.first().topRow();
  {
    // With signals blocked, removing the row cannot call CurrentRowChanged while the table already
    // has one row fewer than jobs_, which would store or show options for the wrong job.
    const QSignalBlocker block(table_);
    current_ = -1;  // its options go with it
    table_->removeRow(row);
    table_->clearSelection();
    table_->setCurrentCell(-1, -1);
  }
  jobs_.erase(jobs_.begin() + row);
  ShowOptions();
}

void AddDialog::OnBrowseDestination() {
  const QString chosen = QFileDialog::getSaveFileName(this, Text(19), destination_->text(), "AVI movie files (*.avi)");
  if (chosen.isEmpty()) return;
  // "clip" becomes "clip.avi", while "clip.AVI" is kept as it is.
  destination_->setText(chosen.endsWith(".avi", Qt::CaseInsensitive) ? chosen : chosen + ".avi");
}

void AddDialog::accept() {
  // The current row's edits are otherwise saved only on a row change, so they are stored here
  // before the dialog closes.
  StoreOptions();
  QDialog::accept();
}

void AddDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted; dropEvent keeps only the local files among them.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AddDialog::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  AddFiles(paths);
}

}  // namespace trelvix::ui
