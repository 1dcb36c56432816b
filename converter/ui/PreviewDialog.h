#pragma once
// The preview: one job's recording played through the preview's playback
// back end (port 1) into the picture control, with the position slider, the
// nine buttons (play, pause, stop, to start, slow, fast, to end, snapshot,
// sound), the volume slider and the information list (frames, duration),
// which the library's index completion refreshes.
#include <QDialog>
#include <QTimer>
#include <string>

#include "converter/backends/KindPolicy.h"
#include "converter/backends/PlayerBackend.h"
#include "converter/engine/ConversionJob.h"
#include "converter/ui/Boxes.h"
#include "converter/ui/MessageWindow.h"
#include "converter/ui/PreviewRules.h"

class QListWidget;
class QPushButton;
class QSlider;
class QLabel;

namespace trelvix::ui {

class PictureView;

class PreviewDialog : public QDialog {
 public:
  // snapshotFolder: where Snapshot saves the picture shown.
  PreviewDialog(PlayerBackend& backend, const ConversionJob& job, QString snapshotFolder, BoxPresenter presenter,
                QWidget* parent = nullptr);
  ~PreviewDialog() override;

  bool FileOpen() const { return open_; }
  bool Playing() const { return playing_; }
  bool Paused() const { return paused_; }
  bool SoundOn() const { return soundOn_; }
  int SpeedStep() const { return speedStep_; }
  bool IndexReady() const { return indexReady_; }
  PictureView* View() const { return view_; }
  // The file the last snapshot went to; empty before one.
  const QString& LastSnapshot() const { return lastSnapshot_; }
  // The window the library's end message (1453) goes to.
  platform::WindowHandle NoticeWindow() const { return messages_.Handle(); }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Begin();
  void OpenRecording();
  void CloseRecording();
  void ShowInformation();
  void UpdateButtons();
  void HandleMessage(const platform::Message& message);

  void OnPlay();
  void OnPause();
  void OnStop();
  void OnToStart();
  void OnToEnd();
  void OnFast();
  void OnSlow();
  void OnSnapshot();
  void OnSound();
  void OnPositionMoved(int position);
  void OnTimer();
  // Playback that reached the end of an index still being built reads on.
  void ReadOnAfterCatchingUp();
  void SetSlider(int position);
  // Moves the slider to a position the library reports (timer or play time).
  void FollowPosition(int position);

  // The library's index-complete callback: posted to the dialog's window.
  static void IndexCallback(int32_t port, int32_t user);

  PlayerBackend& backend_;
  ConversionJob job_;
  PreviewRules rules_;
  KindPolicy policy_;
  QString snapshotFolder_;
  BoxPresenter presenter_;
  MessageWindow messages_;
  QTimer timer_;
  bool begun_ = false;
  bool open_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool soundOn_ = true;
  int speedStep_ = 0;
  bool indexReady_ = false;
  bool caughtUpWithIndex_ = false;  // the library's end came before the index was complete
  int totalFrames_ = 0;
  int duration_ = 0;  // seconds
  int lastPosition_ = 0;
  bool settingSlider_ = false;
  int32_t indexGeneration_ = 0;
  QString lastSnapshot_;

  PictureView* view_ = nullptr;
  QListWidget* information_ = nullptr;
  QSlider* position_ = nullptr;
  QSlider* volume_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* toStart_ = nullptr;
  QPushButton* slow_ = nullptr;
  QPushButton* fast_ = nullptr;
  QPushButton* toEnd_ = nullptr;
  QPushButton* snapshot_ = nullptr;
  QPushButton* sound_ = nullptr;
};

}  // namespace trelvix::ui
