#pragma once
// What the conversion lists show of a job, and how a chosen or dropped file
// becomes one: recognition, then the destination rule and the output options
// of the settings. Shared by the main window and the add dialog.
#include <QString>
#include <QStringList>
#include <optional>

class QTableWidget;

#include "converter/config/Settings.h"
#include "converter/engine/ConversionJob.h"

namespace trelvix::ui {

// The columns of the main list; the add dialog shows the first five.
enum Column { kColumnName, kColumnTime, kColumnSize, kColumnPicture, kColumnAudio, kColumnStatus, kColumnDestination };
inline constexpr int kColumnCount = 7;

// The cell texts of columns 0..6: name, file time, size, picture size,
// sound, status, destination.
QStringList RowTexts(const ConversionJob& job);
// Text of status 0..5; empty outside.
QString StatusText(int32_t status);

// Sets up a conversion list of the first headings.size() columns: their
// headings and widths (given for the small dialog font the lists were laid
// out for, 6 pixels per average character, grown with the list's font and
// never narrower than a heading, a file time or a status), rows of
// rowHeight or more as the font needs, one selected row at a time, selected
// whole, grid lines, rows drawn by RowDelegate.
void SetUpJobList(QTableWidget* table, const QStringList& headings, const QList<int>& widths, int rowHeight);

// A file recognition turned down: the notice's text entry and, where there
// is more to say, a reason in plain words.
struct Rejection {
  QString path;
  int result = 0;
  int text = 0;  // 27 unreadable, 122 unsupported layout, 26 otherwise
  QString detail;
};

// The job for `path` with the settings' destination and output options, or
// why it cannot be one.
struct FileJob {
  std::optional<ConversionJob> job;
  Rejection rejection;
};
FileJob JobForFile(const QString& path, const Settings& settings);

}  // namespace trelvix::ui
