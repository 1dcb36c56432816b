#pragma once
// The program's hidden frame window: it makes and shows the main window at
// start and ends the program when the main window was closed.
#include <QWidget>
#include <memory>

#include "converter/config/Settings.h"

namespace trelvix::ui {

class MainWindow;

class FrameWindow : public QWidget {
 public:
  explicit FrameWindow(Settings& settings);
  ~FrameWindow() override;

  MainWindow* Main() const { return main_.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<MainWindow> main_;
};

// The interactive start: the frame and the main window on a Qt event loop
// until the main window is closed. The exit status of the program.
int RunWindows(int& argc, char** argv, Settings& settings);

}  // namespace trelvix::ui
