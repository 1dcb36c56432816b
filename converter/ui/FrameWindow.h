#pragma once
// The program's hidden frame window: it makes the main window at start
// (shown, or for an automatic batch run shown only as the batch file says)
// and ends the program when the main window was closed.
#include <QWidget>
#include <memory>

#include "converter/config/Settings.h"

namespace trelvix::ui {

class MainWindow;

class FrameWindow : public QWidget {
 public:
  // settings.batchMode: the main window runs the batch at once.
  explicit FrameWindow(Settings& settings);
  ~FrameWindow() override;

  MainWindow* Main() const { return main_.get(); }
  // After a batch run: 0 when every row converted or was skipped, 1 when one
  // failed or was not converted, 3 when one converted with losses (as the
  // command-line run answers).
  int ExitStatus() const { return exitStatus_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Settings& settings_;
  std::unique_ptr<MainWindow> main_;
  int exitStatus_ = 0;
};

// The window interface on a Qt event loop until the main window is closed:
// the interactive start, or a batch run when settings.batchMode is set. The
// exit status of the program.
int RunWindows(int& argc, char** argv, Settings& settings);

}  // namespace trelvix::ui
