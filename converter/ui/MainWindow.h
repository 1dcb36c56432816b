#pragma once
// The main window: the conversion list with its seven columns, the buttons
// that edit and run it, and the progress of the job that converts. It owns
// the jobs, the runner and the engine's playback back end, and is the
// runner's message window: the runner's and the libraries' messages arrive
// through the platform registry on the Qt thread.
//
// Every message box goes through one presenter (QMessageBox by default), so
// that tests answer the boxes themselves.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "converter/config/Settings.h"
#include "converter/engine/ConversionRunner.h"
#include "converter/engine/JobList.h"
#include "converter/engine/Notifier.h"
#include "converter/ui/MessageWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace trelvix::ui {

class PathLabel;

// One message box: text and caption are text-table entries (-1 for none);
// detail is shown under the text.
struct ShownBox {
  int text = -1;
  int caption = -1;
  MessageStyle style = MessageStyle::Information;
  QString detail;
};
using BoxPresenter = std::function<MessageAnswer(const ShownBox&)>;

// The list's columns.
enum Column { kColumnName, kColumnTime, kColumnSize, kColumnPicture, kColumnAudio, kColumnStatus, kColumnDestination };
inline constexpr int kColumnCount = 7;
inline constexpr int kRowHeight = 17;

class MainWindow : public QDialog, private Notifier {
 public:
  // settings must outlive the window; jobs take their options from it.
  explicit MainWindow(Settings& settings, QWidget* parent = nullptr);
  ~MainWindow() override;

  void SetBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }
  // Called once the window was closed (Close, the window's close button,
  // Escape, or an automatic batch run that ended).
  void SetClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }

  // Each path through source recognition, in order: a recognised recording
  // becomes a row; any other file gets a notice box. What a drop does.
  void AddFiles(const QStringList& paths);

  JobList& List() { return list_; }
  ConversionRunner& Runner() { return runner_; }
  QTableWidget* Table() const { return table_; }
  platform::WindowHandle Handle() const { return messages_.Handle(); }

  // Close, the window's close button and Escape: while a job converts, asks
  // (text 58) and stops it; No keeps the window open and converting.
  void reject() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Notifier, for the runner and the job list.
  MessageAnswer ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) override;
  void JobFailed(size_t index, const ConversionJob& job) override;
  void DestinationChanged(size_t index, const ConversionJob& job, const std::string& previous) override;
  void JobStatusChanged(size_t index, int32_t status) override;
  void ProgressChanged(int position) override;
  void CurrentFileChanged(const std::string& path) override;
  void ButtonsChanged() override;

  void BuildControls();
  MessageAnswer ShowBox(const ShownBox& box);
  void AppendRow(const ConversionJob& job);
  void SetRowTip(int row, const QString& tip);
  void UpdateButtons();
  // Rows dropped while a job converted join the list once nothing converts.
  void TakeHeldJobs();

  void OnAdd();
  void OnDelete();
  void OnCleanup();
  void OnPreview();
  void OnSettings();
  void OnAbout();

  Settings& settings_;
  MessageWindow messages_;
  PlayerBackend backend_;
  ConversionRunner runner_;
  JobList list_;
  std::vector<ConversionJob> held_;
  BoxPresenter presenter_;
  std::function<void()> closed_;

  QTableWidget* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* cleanup_ = nullptr;
  QPushButton* preview_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* settingsButton_ = nullptr;
  QPushButton* close_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QLabel* jobCount_ = nullptr;  // "2/5" while the second of five rows converts
  PathLabel* currentFile_ = nullptr;
};

}  // namespace trelvix::ui
