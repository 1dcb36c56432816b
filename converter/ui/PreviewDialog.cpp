/*
 * Plays one job's recording into a PictureView and keeps the buttons, slider and information list
 * in step with the back end. Construction only builds widgets; the first show schedules Begin,
 * which attaches the back end, opens the recording and starts playback. The library reaches the
 * dialog in two ways: its end message goes to messages_ and then HandleMessage, and its index
 * callback, from the library's thread, posts through gIndexWindow to that same window.
 * PreviewRules and KindPolicy, looked up once from the job's kind and variant, choose the
 * per-library behaviour. Closing through done or the destructor stops playback and closes the
 * file.
 */
#include "converter/ui/PreviewDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "converter/backends/BackendTable.h"
#include "converter/ui/PictureView.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {
namespace {

// The port Attach binds the preview to; IndexCallback receives a port too but ignores it.
constexpr int32_t kPreviewPort = 1;
// The id given to SetFileEndMsg; HandleMessage decides what it means from rules_.endMessage.
constexpr uint32_t WM_PREVIEW_END = 1453;
// The index-complete notice, posted by IndexCallback; wParam its generation.
constexpr uint32_t WM_PREVIEW_INDEX = 1456;
// The texts at these indices come from the text table; kCannotPlay's text holds a %d that
// OpenRecording replaces with the back end's last error code.
constexpr int kCannotPlay = 55;
constexpr int kFramesEntry = 68;
constexpr int kDurationEntry = 69;
constexpr int kInformationHeading = 30;
// The slider runs 0 to 200, so SetPlayPos gets position / 200: position 50 seeks to 0.25.
constexpr int kSliderRange = 200;
// Volume slider values go to SetVolume unchanged; the dialog starts at 32767.
constexpr int kVolumeMax = 65534;

// The dialog that is open (one at a time: every dialog is modal) and the
// generation of its recording, for the library's index thread.
std::atomic<platform::WindowHandle> gIndexWindow{nullptr};
// Each open takes the next number, so an index notice tagged with an older recording's number
// fails the check in HandleMessage.
std::atomic<int32_t> gGenerations{0};

// The library's display callback (port, picture, size, width, height, stamp,
// picture type, reserved): the pictures reach the picture control through
// the window output, so it draws nothing.
int32_t DrawNothing(int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

// Square buttons one text line plus 10 pixels high; autoDefault is off so that Enter does not
// press the focused button.
QPushButton* IconButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& tip) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(tip);
  b->setAutoDefault(false);
  const int side = parent->fontMetrics().height() + 10;
  b->setFixedSize(side, side);
  return b;
}

}  // namespace

// rules_ and policy_ are fixed here for the dialog's lifetime; messages_ hands every message it
// receives to HandleMessage and answers 0.
PreviewDialog::PreviewDialog(PlayerBackend& backend, const ConversionJob& job, QString snapshotFolder,
                             BoxPresenter presenter, QWidget* parent)
    : QDialog(parent),
      backend_(backend),
      job_(job),
      rules_(PreviewRulesFor(job.kind, job.variant)),
      policy_(PolicyFor(DefaultBackendTable(), job.kind, job.variant)),
      snapshotFolder_(std::move(snapshotFolder)),
      presenter_(std::move(presenter)),
      messages_([this](const platform::Message& m) -> intptr_t {
        HandleMessage(m);
        return 0;
      }) {
  setWindowTitle(Text(2) + " - " + QFileInfo(QString::fromStdString(job_.sourcePath)).fileName());
  // The picture control's own handler ignores its messages: the library's notices are addressed to
  // messages_ instead.
  view_ = new PictureView([](const platform::Message&) -> intptr_t { return 0; }, this);
  view_->setObjectName("picture");
  information_ = new QListWidget(this);
  information_->setObjectName("information");
  information_->setMaximumWidth(fontMetrics().averageCharWidth() * 30);
  auto* heading = new QLabel(Text(kInformationHeading), this);

  position_ = new QSlider(Qt::Horizontal, this);
  position_->setObjectName("position");
  position_->setRange(0, kSliderRange);
  position_->setSingleStep(1);
  position_->setPageStep(5);
  // valueChanged fires for programmatic moves as well as drags; SetSlider's settingSlider_ flag
  // keeps those from seeking.
  connect(position_, &QSlider::valueChanged, this, &PreviewDialog::OnPositionMoved);

  play_ = IconButton(this, "play", QStyle::SP_MediaPlay, Text(3));
  pause_ = IconButton(this, "pause", QStyle::SP_MediaPause, "Pause");
  stop_ = IconButton(this, "stop", QStyle::SP_MediaStop, Text(4));
  toStart_ = IconButton(this, "toStart", QStyle::SP_MediaSkipBackward, "To start");
  slow_ = IconButton(this, "slow", QStyle::SP_MediaSeekBackward, "Slower");
  fast_ = IconButton(this, "fast", QStyle::SP_MediaSeekForward, "Faster");
  toEnd_ = IconButton(this, "toEnd", QStyle::SP_MediaSkipForward, "To end");
  snapshot_ = IconButton(this, "snapshot", QStyle::SP_DialogSaveButton, "Snapshot");
  sound_ = IconButton(this, "sound", QStyle::SP_MediaVolume, "Sound");
  connect(play_, &QPushButton::clicked, this, &PreviewDialog::OnPlay);
  connect(pause_, &QPushButton::clicked, this, &PreviewDialog::OnPause);
  connect(stop_, &QPushButton::clicked, this, &PreviewDialog::OnStop);
  connect(toStart_, &QPushButton::clicked, this, &PreviewDialog::OnToStart);
  connect(slow_, &QPushButton::clicked, this, &PreviewDialog::OnSlow);
  connect(fast_, &QPushButton::clicked, this, &PreviewDialog::OnFast);
  connect(toEnd_, &QPushButton::clicked, this, &PreviewDialog::OnToEnd);
  connect(snapshot_, &QPushButton::clicked, this, &PreviewDialog::OnSnapshot);
  connect(sound_, &QPushButton::clicked, this, &PreviewDialog::OnSound);

  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName("volume");
  volume_->setRange(0, kVolumeMax);
  volume_->setValue(32767);
  volume_->setSingleStep(1000);
  volume_->setPageStep(10000);
  volume_->setMaximumWidth(fontMetrics().averageCharWidth() * 14);
  // Changes before Begin reach a back end not yet attached; Begin sends the current value again
  // after Attach.
  connect(volume_, &QSlider::valueChanged, this, [this](int v) { backend_.SetVolume(v); });

  auto* close = new QPushButton(Text(7), this);
  close->setObjectName("close");
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  status_ = new QLabel(this);
  status_->setObjectName("previewStatus");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* side = new QVBoxLayout;
  side->addWidget(heading);
  side->addWidget(information_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(view_, 1);
  top->addLayout(side);
  auto* controls = new QHBoxLayout;
  for (QPushButton* b : {play_, pause_, stop_}) controls->addWidget(b);
  controls->addSpacing(8);
  for (QPushButton* b : {toStart_, slow_, fast_, toEnd_}) controls->addWidget(b);
  controls->addSpacing(8);
  controls->addWidget(snapshot_);
  controls->addWidget(sound_);
  controls->addWidget(volume_);
  controls->addStretch(1);
  controls->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(position_);
  layout->addLayout(controls);
  layout->addWidget(status_);

  // Started only by OnPlay, and only when rules_.positionTimer is set.
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, &PreviewDialog::OnTimer);
  const QFontMetrics m = fontMetrics();
  resize(m.averageCharWidth() * 100, m.height() * 30);
  // Nothing is open yet, so every control but Close starts disabled.
  UpdateButtons();
}

PreviewDialog::~PreviewDialog() { CloseRecording(); }

void PreviewDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The recording opens once the dialog is up, so that a failure box has it as its owner.
  if (!begun_) {
    begun_ = true;
    QTimer::singleShot(0, this, &PreviewDialog::Begin);
  }
}

void PreviewDialog::Begin() {
  // An attach failure is not checked here: OpenRecording tests IsAttached and reports
  // LastAttachError.
  backend_.Attach(job_.kind, job_.variant, kPreviewPort, view_->Handle());
  backend_.SetDisplayCallBack(reinterpret_cast<void*>(&DrawNothing));
  backend_.SetVolume(volume_->value());
  OpenRecording();
  // Playback starts only when the open succeeded; otherwise the error box is already shown and
  // Play stays disabled.
  if (open_) OnPlay();
}

void PreviewDialog::OpenRecording() {
  // Any earlier recording is closed first, and the index state is reset so an old index cannot
  // count for the new file.
  CloseRecording();
  indexReady_ = false;
  caughtUpWithIndex_ = false;
  // The first open gets 1; reopening takes 2, after which a late notice carrying 1 is ignored.
  indexGeneration_ = ++gGenerations;
  gIndexWindow = messages_.Handle();
  // Both notices are registered before OpenFile, so messages sent during the open are not lost.
  backend_.SetFileEndMsg(messages_.Handle(), WM_PREVIEW_END);
  backend_.SetFileRefCallBack(&PreviewDialog::IndexCallback, indexGeneration_);
  if (!backend_.IsAttached() || !backend_.OpenFile(job_.sourcePath)) {
    // The attach error is appended on a second line only when the attach itself failed; an open
    // failure shows just the error code.
    const QString why = backend_.IsAttached() ? QString() : QString::fromStdString(backend_.LastAttachError());
    const QString text =
        QString::fromUtf8(LoadText(kCannotPlay)).replace("%d", QString::number(backend_.GetLastError()));
    presenter_({-1, texts::kCaptionError, MessageStyle::Error, text + (why.isEmpty() ? "" : "\n" + why), {}});
    // CloseFile runs even though open_ stays false, since CloseRecording skips a recording that
    // never opened.
    backend_.CloseFile();
    UpdateButtons();
    return;
  }
  open_ = true;
  // When the kind's policy asks for it, both registrations are made again once the file is open.
  if (policy_.renewNoticesAfterOpen) {
    backend_.SetFileEndMsg(messages_.Handle(), WM_PREVIEW_END);
    backend_.SetFileRefCallBack(&PreviewDialog::IndexCallback, indexGeneration_);
  }
  ShowInformation();
  UpdateButtons();
}

void PreviewDialog::CloseRecording() {
  // Does nothing unless a recording is open, so the second call from the destructor after done is
  // harmless.
  if (!open_) return;
  timer_.stop();
  backend_.Stop();
  backend_.CloseFile();
  open_ = playing_ = paused_ = false;
  // Index callbacks that arrive after this find no window and post nothing.
  gIndexWindow = nullptr;
}

// Static because the library takes a plain function; it runs on the library's thread, and user is
// the generation given to SetFileRefCallBack, posted on as wParam.
void PreviewDialog::IndexCallback(int32_t, int32_t user) {
  if (platform::WindowHandle window = gIndexWindow.load())
    platform::PostMessage(window, WM_PREVIEW_INDEX, uintptr_t(user), 0);
}

void PreviewDialog::ShowInformation() {
  // duration_ is in seconds; both values are read again whenever the index completes.
  duration_ = backend_.GetFileTime();
  totalFrames_ = backend_.GetFileTotalFrames();
  information_->clear();
  information_->addItem(Text(kFramesEntry) + QString::number(totalFrames_));
  // Unpadded hours, minutes and seconds: 3725 seconds shows as 1:2:5.
  information_->addItem(Text(kDurationEntry) +
                        QString("%1:%2:%3").arg(duration_ / 3600).arg(duration_ / 60 % 60).arg(duration_ % 60));
}

void PreviewDialog::HandleMessage(const platform::Message& message) {
  if (message.id == WM_PREVIEW_INDEX) {
    // A notice from an earlier recording, or one arriving after the close, is dropped.
    if (int32_t(message.wParam) != indexGeneration_ || !open_) return;
    indexReady_ = true;
    ShowInformation();
    // Playback that stopped at the end of a partial index resumes now that the index is complete.
    ReadOnAfterCatchingUp();
  } else if (message.id == WM_PREVIEW_END) {
    switch (rules_.endMessage) {
      case PreviewEndMessage::PlayTime:
        // Example: lParam 30 with a 120-second recording gives 30 * 200 / 120 = 50; the result is
        // capped at 200.
        if (message.wParam == 0 && duration_ > 0 && message.lParam >= 0)
          FollowPosition(int(std::min<intptr_t>(message.lParam * kSliderRange / duration_, kSliderRange)));
        break;
      case PreviewEndMessage::IndexNotice:
        // Example: wParam 0x00020000 has 2 in its high word and refreshes the frames and duration.
        if ((message.wParam >> 16 & 0xFFFF) == 2 && open_) ShowInformation();
        break;
      case PreviewEndMessage::End:
        // One end is enough: repeated arrivals at the end wait in the queue.
        platform::RemoveQueuedMessages(messages_.Handle(), WM_PREVIEW_END);
        // Libraries that index while playing report the end of the frames
        // indexed so far too (playback starts right after the open): until
        // the index is complete, playback reads on at the next tick or at
        // the index notice.
        if (policy_.waitForIndex && !indexReady_)
          caughtUpWithIndex_ = true;
        else if (rules_.stopAtEnd)
          OnStop();
        else if (playing_)
          SetSlider(kSliderRange);
        break;
    }
  }
}

void PreviewDialog::UpdateButtons() {
  // Play is enabled when a file is open but not playing, or while playing at a changed speed,
  // where it returns to normal speed.
  play_->setEnabled((playing_ && speedStep_ != 0) || (open_ && !playing_));
  QWidget* const whilePlaying[] = {pause_, stop_, toStart_, slow_, fast_, toEnd_, snapshot_, position_};
  // Every other transport control and the position slider work only while playing.
  for (QWidget* w : whilePlaying) w->setEnabled(playing_);
  sound_->setEnabled(open_);
  volume_->setEnabled(open_ && soundOn_);
  sound_->setIcon(style()->standardIcon(soundOn_ ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
}

void PreviewDialog::ReadOnAfterCatchingUp() {
  // Acts only after an early end, and only while playing and not paused, so a pause is never
  // undone here.
  if (!caughtUpWithIndex_ || !playing_ || paused_) return;
  caughtUpWithIndex_ = false;
  // Resumes without changing the speed; still at the end, the library posts the end again.
  backend_.Pause(0);
}

void PreviewDialog::OnPlay() {
  // Play always returns to normal speed: the speed step is cleared and frame skipping is turned
  // off.
  caughtUpWithIndex_ = false;
  speedStep_ = 0;
  backend_.ThrowBFrameNum(0);
  if (playing_) {
    backend_.Play(view_->Handle());  // back to normal speed
    paused_ = false;
  } else {
    backend_.Play(view_->Handle());
    playing_ = true;
    paused_ = false;
    // With soundWithPlay off, soundOn_ is cleared so the sound button shows muted and the volume
    // slider is disabled.
    if (!rules_.soundWithPlay)
      soundOn_ = false;
    else if (soundOn_)
      backend_.PlaySound();
    // Kinds without the position timer move the slider from their end message instead.
    if (rules_.positionTimer) timer_.start();
  }
  UpdateButtons();
}

void PreviewDialog::OnPause() {
  if (!playing_) return;
  paused_ = !paused_;
  backend_.Pause(paused_ ? 1 : 0);
}

void PreviewDialog::OnStop() {
  if (!playing_) return;
  timer_.stop();
  // A stop marks the sound on again when StopSound succeeds, so the next Play starts it when the
  // rules allow.
  if (backend_.StopSound()) soundOn_ = true;
  // The state and slider reset only if the back end accepted the stop.
  if (backend_.Stop()) {
    playing_ = paused_ = false;
    SetSlider(0);
    lastPosition_ = 0;
  }
  UpdateButtons();
}

void PreviewDialog::OnToStart() {
  // With a complete index the first frame is addressed by number; before that only the relative
  // position is available.
  if (indexReady_)
    backend_.SetCurrentFrameNum(0);
  else
    backend_.SetPlayPos(0.0f);
}

void PreviewDialog::OnToEnd() {
  if (!indexReady_) {
    backend_.SetPlayPos(1.0f);
    return;
  }
  // Tries the last frame and then each earlier one until the back end accepts one: with 250 frames
  // it tries 250, 249 and so on.
  for (int frame = totalFrames_; frame >= 1; --frame)
    if (backend_.SetCurrentFrameNum(frame)) break;
}

void PreviewDialog::OnFast() {
  if (!backend_.Fast()) return;
  // Frame skipping starts with the first step above normal: going from 0 to 1 calls
  // ThrowBFrameNum(2), from -1 to 0 does not.
  if (speedStep_++ >= 0) backend_.ThrowBFrameNum(2);
  paused_ = false;
  UpdateButtons();
}

void PreviewDialog::OnSlow() {
  if (!backend_.Slow()) return;
  // Skipping stops when the step drops to normal or below: going from 1 to 0 calls
  // ThrowBFrameNum(0), from 2 to 1 does not.
  if (speedStep_-- <= 1) backend_.ThrowBFrameNum(0);
  paused_ = false;
  UpdateButtons();
}

void PreviewDialog::OnSnapshot() {
  // The picture is the last one delivered, at its own size, not the stretched one on screen.
  const QImage picture = view_->Picture();
  if (picture.isNull()) return;
  const QString title = QFileInfo(QString::fromStdString(job_.sourcePath)).completeBaseName();
  const QDir folder(snapshotFolder_);
  QString path;
  // The empty check forces one pass: the first name is "title snapshot 1.png", and n counts up
  // until a name is unused.
  for (int n = 1; path.isEmpty() || QFileInfo::exists(path); ++n)
    path = folder.filePath(QString("%1 snapshot %2.png").arg(title).arg(n));
  if (picture.save(path, "PNG")) {
    lastSnapshot_ = path;
    status_->setText("Snapshot saved: " + path);
  } else {
    status_->setText("The snapshot could not be saved to " + path);
  }
}

void PreviewDialog::OnSound() {
  if (soundOn_) {
    // The sound state changes only when the back end accepts the change.
    if (backend_.StopSound()) soundOn_ = false;
  } else if (backend_.PlaySound()) {
    soundOn_ = true;
  }
  UpdateButtons();
}

void PreviewDialog::OnPositionMoved(int position) {
  // Moves made by SetSlider are not seeks.
  if (settingSlider_) return;
  // Moves of two steps or less are ignored: from 100, a move to 102 does nothing, while 103 seeks
  // to 0.515.
  if (std::abs(position - lastPosition_) <= 2) return;
  lastPosition_ = position;
  backend_.SetPlayPos(float(position) / kSliderRange);
}

void PreviewDialog::SetSlider(int position) {
  // The flag is raised only for the duration of setValue, during which valueChanged runs
  // OnPositionMoved synchronously.
  settingSlider_ = true;
  position_->setValue(position);
  settingSlider_ = false;
}

void PreviewDialog::OnTimer() {
  // Each tick also gives an early end a chance to read on, before the position is read.
  ReadOnAfterCatchingUp();
  const float p = backend_.GetPlayPos();
  // A position of 1 or more pins the slider at the end; a negative one leaves it where it is.
  if (p >= 1.0f || p < 0.0f) {
    if (p >= 1.0f) SetSlider(kSliderRange);
    return;
  }
  FollowPosition(int(p * kSliderRange));
}

void PreviewDialog::FollowPosition(int position) {
  if (position == lastPosition_) return;
  // A forward move puts the slider one step past the reported position while lastPosition_ keeps
  // the reported one: from 50, a report of 60 sets the slider to 61 and stores 60.
  SetSlider(position > lastPosition_ ? position + 1 : position);
  lastPosition_ = position;
}

void PreviewDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The back end is asked to refresh while playing, whenever the dialog is moved.
  if (playing_) backend_.RefreshPlay();
}

void PreviewDialog::done(int result) {
  // Closing first means accept, reject and Close all stop playback before the dialog finishes.
  CloseRecording();
  QDialog::done(result);
}

}  // namespace trelvix::ui
