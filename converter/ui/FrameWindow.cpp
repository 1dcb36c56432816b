#include "converter/ui/FrameWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "converter/ui/AppIcon.h"
#include "converter/ui/MainWindow.h"

namespace trelvix::ui {
namespace {

// The exit statuses of the command-line runs.
constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kConvertedWithLosses = 3;

int BatchExitStatus(const std::vector<ConversionJob>& jobs) {
  bool losses = false;
  for (const ConversionJob& job : jobs) {
    if (job.status != kJobDone && job.status != kJobSkipped) return kSomeFailed;
    losses |= job.losses.Any();
  }
  return losses ? kConvertedWithLosses : kAllConverted;
}

}  // namespace

FrameWindow::FrameWindow(Settings& settings) : settings_(settings), main_(std::make_unique<MainWindow>(settings)) {
  setWindowTitle("trelvix");
  // Closed from the event loop, not from inside the main window's handler.
  main_->SetClosedHandler([this] { QTimer::singleShot(0, this, [this] { close(); }); });
  if (settings_.batchMode)
    QTimer::singleShot(0, main_.get(), [this] { main_->RunBatch(); });
  else
    main_->show();
}

FrameWindow::~FrameWindow() = default;

void FrameWindow::closeEvent(QCloseEvent* event) {
  if (main_ && settings_.batchMode) exitStatus_ = BatchExitStatus(main_->List().Jobs());
  main_.reset();
  event->accept();
  QCoreApplication::exit(exitStatus_);
}

int RunWindows(int& argc, char** argv, Settings& settings) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("trelvix");
  QApplication::setApplicationVersion(TRELVIX_VERSION);
  QApplication::setWindowIcon(AppIcon());
  // Matches the .desktop file, so that desktops group the windows under its icon.
  QGuiApplication::setDesktopFileName("trelvix");
  // The frame stays hidden; the program ends when the frame closes.
  QApplication::setQuitOnLastWindowClosed(false);
  FrameWindow frame(settings);
  const QString screenshot = qEnvironmentVariable("TRELVIX_SCREENSHOT");
  if (!screenshot.isEmpty()) frame.Main()->SetScreenshotFile(screenshot);
  return application.exec();
}

}  // namespace trelvix::ui
