/*
 * Turns a conversion job into the cell texts of a list row, sets up a job list's columns and rows,
 * and makes a job from a file path. JobForFile runs source recognition first; only a recognised
 * file goes on to the settings' destination and output options, and any other result becomes a
 * Rejection with a notice text entry and, for an unknown format, the playback library's problem.
 * SetUpJobList sizes its columns from StatusText and the time layout RowTexts writes, so the
 * widest cells fit.
 */
#include "converter/ui/JobRows.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

#include "converter/backends/InHouseProbe.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/config/Destination.h"
#include "converter/ui/RowDelegate.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {
namespace {

constexpr int kWithSound = 20;
constexpr int kWithoutSound = 21;
constexpr int kNotRecognised = 26;
constexpr int kUnreadableFile = 27;
constexpr int kLayoutUnsupported = 122;

// Every result other than unreadable or unsupported layout, unknown format included, shares the
// not-recognised text.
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

// Why recognition turned a file down, beyond the notice's text: an
// unknown file may only look unknown because the playback library is missing.
QString RejectionDetail(int result) {
  // Only an unknown format gets a detail, and only when the library reports a problem; otherwise
  // the notice shows its text alone.
  if (result != kUnknownFormat) return {};
  const std::string problem = InHouseLibraryProblem();
  return problem.empty() ? QString() : QString::fromStdString("The playback library " + problem);
}

}  // namespace

QString StatusText(int32_t status) {
  // Status names are consecutive text entries, so status 2 shows entry kFirstStatusName + 2.
  return status >= kJobPending && status <= kJobSkipped ? Text(texts::kFirstStatusName + status) : QString();
}

QStringList RowTexts(const ConversionJob& job) {
  const QString source = QString::fromStdString(job.sourcePath);
  // The name is what follows the last '/', or the whole path when there is none, since lastIndexOf
  // gives -1. Sizes round down to whole kilobytes: 1,500 bytes shows "1 KB". The order must match
  // Column.
  return {source.mid(source.lastIndexOf('/') + 1),
          QDateTime::fromSecsSinceEpoch(job.fileTime).toString("yyyy/MM/dd HH:mm:ss"),
          QString("%1 KB").arg(job.fileSize / 1024),
          QString("%1X%2").arg(job.width).arg(job.height),
          Text(job.hasAudio ? kWithSound : kWithoutSound),
          StatusText(job.status),
          QString::fromStdString(job.destPath)};
}

void SetUpJobList(QTableWidget* table, const QStringList& headings, const QList<int>& widths, int rowHeight) {
  constexpr int kDesignCharWidth = 6;
  constexpr int kMargins = 14;  // the cell's text margins and the grid line, with room to spare
  const QFontMetrics metrics = table->fontMetrics();
  table->setColumnCount(int(headings.size()));
  table->setHorizontalHeaderLabels(headings);
  for (int c = 0; c < headings.size(); ++c) {
    QStringList fitting{headings[c]};
    if (c == kColumnTime) fitting << "0000/00/00 00:00:00";
    if (c == kColumnStatus)
      for (int status = kJobPending; status <= kJobSkipped; ++status) fitting << StatusText(status);
    // With an average character 8 pixels wide, a design width of 160 becomes 160 * 8 / 6 = 213; a
    // narrower font never shrinks it below 160.
    int width = std::max(widths[c], widths[c] * metrics.averageCharWidth() / kDesignCharWidth);
    for (const QString& text : fitting) width = std::max(width, metrics.horizontalAdvance(text) + kMargins);
    table->setColumnWidth(c, width);
  }
  table->horizontalHeader()->setSectionsClickable(false);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A font taller than the requested row wins: with a 16-pixel line, rowHeight 17 becomes 18.
  rowHeight = std::max(rowHeight, metrics.height() + 2);
  table->verticalHeader()->setMinimumSectionSize(rowHeight);
  table->verticalHeader()->setDefaultSectionSize(rowHeight);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(true);
  table->setWordWrap(false);
  table->setItemDelegate(new RowDelegate(rowHeight, table));
}

FileJob JobForFile(const QString& path, const Settings& settings) {
  const std::string source = path.toStdString();
  SourceInfo info;
  const int result = RecogniseSource(source, info);
  // The rejection keeps the path and raw result for the caller's notice; the job stays empty.
  if (result != kRecognised) return {std::nullopt, {path, result, RejectionText(result), RejectionDetail(result)}};
  const JobOutputOptions output = OutputOptionsFor(settings);
  return {MakeConversionJob(source, DestinationFor(source, settings), info, output.convertAudio, output.outputSize,
                            output.customWidth, output.customHeight),
          {}};
}

}  // namespace trelvix::ui
