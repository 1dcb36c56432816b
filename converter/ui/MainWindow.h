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
#include "converter/ui/Boxes.h"
#include "converter/ui/JobRows.h"
#include "converter/ui/MessageWindow.h"

class QAction;
class QLabel;
class QSystemTrayIcon;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace trelvix::ui {

class PathLabel;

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
  // Called with each dialog the window opens (add, settings, preview, About),
  // just before it runs modally; tests act on it from there.
  void SetDialogHook(std::function<void(QDialog*)> hook) { dialogHook_ = std::move(hook); }
  // Where the settings dialog writes (Converter.ini by default).
  void SetSettingsFile(std::string path) { settingsFile_ = std::move(path); }
  // Where the main window saves a picture of itself once a conversion is a
  // third done (the documentation's screenshot); empty for none.
  void SetScreenshotFile(QString path) { screenshotFile_ = std::move(path); }

  // The automatic batch run: the tray icon when so set, the recordings of
  // the batch source pattern, and the conversion started at once. The
  // window is shown only with "Show Main Window" or without a tray.
  void RunBatch();
  QSystemTrayIcon* Tray() const { return tray_; }
  // Whether the desktop shows tray icons (QSystemTrayIcon's answer unless
  // set); a batch run hides the window only when its tray icon can be seen.
  void SetTrayAvailable(std::function<bool()> available) { trayAvailable_ = std::move(available); }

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
  // ShowBox, for the dialogs.
  BoxPresenter Boxes();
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
  void OnStart();
  // The hidden "Auto batch" button: a batch file chosen by the user runs as
  // a batch given at start-up does.
  void OnAutoBatch();
  int RunDialog(QDialog& dialog);
  void PutTrayIcon();
  void ShowMainWindow();
  void SaveScreenshot();

  Settings& settings_;
  MessageWindow messages_;
  PlayerBackend backend_;
  PlayerBackend previewBackend_;
  ConversionRunner runner_;
  JobList list_;
  std::vector<ConversionJob> held_;
  BoxPresenter presenter_;
  std::function<void()> closed_;
  std::function<void(QDialog*)> dialogHook_;
  std::string settingsFile_;
  QString screenshotFile_;
  QSystemTrayIcon* tray_ = nullptr;
  std::function<bool()> trayAvailable_;

  QTableWidget* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* cleanup_ = nullptr;
  QPushButton* preview_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* settingsButton_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* autoBatch_ = nullptr;  // hidden; reached through autoBatchAction_
  QAction* autoBatchAction_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QLabel* jobCount_ = nullptr;  // "2/5" while the second of five rows converts
  PathLabel* currentFile_ = nullptr;
};

}  // namespace trelvix::ui
