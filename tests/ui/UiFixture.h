#pragma once
// The main window on Qt's offscreen platform over the real libQuorbel.so:
// its boxes answered and recorded by the test, recordings generated into a
// folder of the test's own, and the event loop run until a condition holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/config/Settings.h"
#include "converter/ui/AddDialog.h"
#include "converter/ui/MainWindow.h"
#include "converter/ui/PathLabel.h"
#include "converter/ui/PreviewDialog.h"
#include "converter/ui/SettingsDialog.h"
#include "converter/ui/UiText.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

namespace uitest {

using namespace trelvix;
using namespace trelvix::ui;

// Under AddressSanitizer: aborts, after printing them, when allocations leaked.
void CheckLeaksBeforeQtEnds();

// One QApplication for the test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  // Qt converts images on its pool's threads; none is left busy at exit.
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    CheckLeaksBeforeQtEnds();
    application_.reset();
  }

 private:
  std::unique_ptr<QApplication> application_;
};

// Runs Qt's event loop until predicate holds or timeout passes; the
// predicate's last value.
inline bool SpinUntil(const std::function<bool()>& predicate, int timeoutMs = 120000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!predicate()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Drops the files on target as a file manager would.
inline void Drop(QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

// "add", "settings", "preview" or "other".
inline std::string KindOf(QDialog* dialog) {
  if (dynamic_cast<AddDialog*>(dialog)) return "add";
  if (dynamic_cast<SettingsDialog*>(dialog)) return "settings";
  if (dynamic_cast<PreviewDialog*>(dialog)) return "preview";
  return "other";
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(settings);
    window->SetBoxPresenter([this](const ShownBox& box) {
      boxes.push_back(box);
      if (onBox) onBox(box);
      return box.style == MessageStyle::Question ? answer : MessageAnswer::Ok;
    });
    window->SetClosedHandler([this] { ++closed; });
    // Each dialog is handed to onDialog once its modal loop runs; without
    // one it is cancelled at once.
    window->SetDialogHook([this](QDialog* dialog) {
      QTimer::singleShot(0, dialog, [this, dialog] {
        dialogs.push_back(KindOf(dialog));
        if (onDialog)
          onDialog(dialog);
        else
          dialog->reject();
      });
    });
    window->SetSettingsFile(folder.File("config/Converter.ini"));
    window->show();
  }

  // A recording in FormatId `formatId` of `frames` small pictures.
  std::string Recording(const std::string& name, int frames = 12, int formatId = 1) {
    samplegen::RecordingOptions o;
    o.formatId = formatId;
    o.frames = frames;
    o.width = 176;
    o.height = 144;
    const std::string path = folder.File(name);
    const samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return path;
  }

  QTableWidget* Table() const { return window->Table(); }
  QPushButton* Button(const char* name) const { return window->findChild<QPushButton*>(name); }
  QString ProgressText() const { return window->findChild<QLabel*>("progressLabel")->text(); }
  int ProgressPosition() const { return window->findChild<QProgressBar*>("progress")->value(); }
  QString CurrentFile() const { return window->findChild<PathLabel*>("currentFile")->Path(); }
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = Table()->item(row, column);
    return item ? item->text() : QString();
  }
  bool Showed(int text) const {
    for (const ShownBox& b : boxes)
      if (b.text == text) return true;
    return false;
  }
  // Dispatches until the list has run out (text 54).
  bool RunToEnd() { return SpinUntil([&] { return Showed(texts::kAllProcessed); }); }

  testsupport::TempDir folder{"trelvix-ui"};
  Settings settings;
  std::unique_ptr<MainWindow> window;
  std::vector<ShownBox> boxes;
  std::function<void(const ShownBox&)> onBox;
  std::function<void(QDialog*)> onDialog;  // must end the dialog
  std::vector<std::string> dialogs;        // the class of each dialog opened
  MessageAnswer answer = MessageAnswer::No;
  int closed = 0;
};

}  // namespace uitest
