#include "converter/ui/FrameWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "converter/ui/MainWindow.h"

namespace trelvix::ui {

FrameWindow::FrameWindow(Settings& settings) : main_(std::make_unique<MainWindow>(settings)) {
  setWindowTitle("trelvix");
  // Closed from the event loop, not from inside the main window's handler.
  main_->SetClosedHandler([this] { QTimer::singleShot(0, this, [this] { close(); }); });
  main_->show();
}

FrameWindow::~FrameWindow() = default;

void FrameWindow::closeEvent(QCloseEvent* event) {
  main_.reset();
  event->accept();
  QCoreApplication::quit();
}

int RunWindows(int& argc, char** argv, Settings& settings) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("trelvix");
  QApplication::setApplicationVersion(TRELVIX_VERSION);
  // The frame stays hidden; the program ends when the frame closes.
  QApplication::setQuitOnLastWindowClosed(false);
  FrameWindow frame(settings);
  return application.exec();
}

}  // namespace trelvix::ui
