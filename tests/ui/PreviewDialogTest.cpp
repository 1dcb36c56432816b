// The preview over the real in-house library on port 1: a generated
// recording plays into the picture control, pauses, seeks with the slider
// and the end buttons once its index is ready, changes speed, and saves a
// snapshot of the picture shown; a file that cannot be played leaves every
// playback control disabled. The makers' kinds over their stand-ins: sound
// with Play, the slider, and what each library's end message means.
#include <QImage>
#include <QListWidget>
#include <QRegularExpression>
#include <QSlider>
#include <cstdio>

#include "converter/backends/SourceRecognition.h"
#include "converter/ui/PictureView.h"
#include "platform/Window.h"
#include "tests/ui/UiFixture.h"
#include "tools/samplegen/MakerRecordings.h"

namespace uitest {
namespace {

class PreviewTest : public MainWindowTest {
 protected:
  std::unique_ptr<PreviewDialog> Open(const std::string& path) {
    SourceInfo info;
    EXPECT_EQ(RecogniseSource(path, info), kRecognised);
    const ConversionJob job = MakeConversionJob(path, path + ".avi", info, true, 0, 0, 0);
    auto dialog = std::make_unique<PreviewDialog>(backend, job, QString::fromStdString(folder.Path()),
                                                  [this](const ShownBox& box) {
                                                    boxes.push_back(box);
                                                    return MessageAnswer::Ok;
                                                  });
    dialog->show();
    return dialog;
  }
  QPushButton* PreviewButton(PreviewDialog& d, const char* name) { return d.findChild<QPushButton*>(name); }

  PlayerBackend backend;
};

TEST_F(PreviewTest, PlaysPausesSeeksChangesSpeedAndSnapshotsAGeneratedRecording) {
  const std::string path = Recording("preview.264", 250);
  auto dialog = Open(path);
  PictureView* view = dialog->View();
  ASSERT_TRUE(SpinUntil([&] { return dialog->Playing() && view->PictureCount() > 2; }, 20000))
      << "open " << dialog->FileOpen() << ", playing " << dialog->Playing() << ", pictures " << view->PictureCount()
      << ", position " << backend.GetPlayPos() << ", error " << backend.GetLastError() << ", boxes " << boxes.size();
  EXPECT_TRUE(dialog->FileOpen());
  EXPECT_FALSE(PreviewButton(*dialog, "play")->isEnabled());
  for (const char* name : {"pause", "stop", "toStart", "slow", "fast", "toEnd", "snapshot"})
    EXPECT_TRUE(PreviewButton(*dialog, name)->isEnabled()) << name;

  // The information list: frames, then the duration once the index is complete.
  ASSERT_TRUE(SpinUntil([&] { return dialog->IndexReady(); }, 20000));
  auto* information = dialog->findChild<QListWidget*>("information");
  ASSERT_EQ(information->count(), 2);
  EXPECT_EQ(information->item(0)->text(), Text(68) + "250");
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(Text(69)) + "0:0:(9|10)$")
                  .match(information->item(1)->text())
                  .hasMatch())
      << information->item(1)->text().toStdString();

  // Paused: no picture arrives.
  PreviewButton(*dialog, "pause")->click();
  ASSERT_TRUE(dialog->Paused());
  SpinUntil([] { return false; }, 300);
  const int pausedAt = view->PictureCount();
  SpinUntil([] { return false; }, 500);
  EXPECT_EQ(view->PictureCount(), pausedAt);
  PreviewButton(*dialog, "pause")->click();
  EXPECT_FALSE(dialog->Paused());
  EXPECT_TRUE(SpinUntil([&] { return view->PictureCount() > pausedAt; }, 5000));

  // The slider seeks; the timer then follows the library's position.
  dialog->findChild<QSlider*>("position")->setValue(150);
  EXPECT_TRUE(SpinUntil([&] { return backend.GetPlayPos() >= 0.74f; }, 5000)) << backend.GetPlayPos();
  PreviewButton(*dialog, "toStart")->click();
  EXPECT_TRUE(SpinUntil([&] { return backend.GetPlayPos() < 0.2f; }, 5000)) << backend.GetPlayPos();
  EXPECT_TRUE(SpinUntil([&] { return dialog->findChild<QSlider*>("position")->value() < 50; }, 5000));

  // Three times faster and once slower leave the step at 2; Play resets it.
  for (const char* name : {"fast", "fast", "fast", "slow"}) PreviewButton(*dialog, name)->click();
  EXPECT_EQ(dialog->SpeedStep(), 2);
  EXPECT_TRUE(PreviewButton(*dialog, "play")->isEnabled());
  PreviewButton(*dialog, "play")->click();
  EXPECT_EQ(dialog->SpeedStep(), 0);

  // The snapshot is the picture shown, at the recording's own size.
  PreviewButton(*dialog, "snapshot")->click();
  ASSERT_FALSE(dialog->LastSnapshot().isEmpty());
  const QImage snapshot(dialog->LastSnapshot());
  EXPECT_EQ(snapshot.size(), QSize(176, 144));
  EXPECT_EQ(dialog->LastSnapshot().toStdString(), folder.File("preview snapshot 1.png"));

  PreviewButton(*dialog, "stop")->click();
  EXPECT_FALSE(dialog->Playing());
  EXPECT_EQ(dialog->findChild<QSlider*>("position")->value(), 0);
  EXPECT_TRUE(PreviewButton(*dialog, "play")->isEnabled());
  EXPECT_FALSE(PreviewButton(*dialog, "pause")->isEnabled());
  dialog->reject();
  EXPECT_FALSE(dialog->FileOpen());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PreviewTest, ARecordingThatCannotBeOpenedShowsTheErrorAndDisablesPlayback) {
  const std::string path = Recording("gone.264");
  auto dialog = Open(path);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_TRUE(SpinUntil([&] { return !boxes.empty(); }, 10000));
  EXPECT_EQ(boxes[0].caption, texts::kCaptionError);
  EXPECT_TRUE(boxes[0].detail.startsWith(Text(55).section("%d", 0, 0))) << boxes[0].detail.toStdString();
  EXPECT_FALSE(dialog->FileOpen());
  for (const char* name : {"play", "pause", "stop", "toStart", "slow", "fast", "toEnd", "snapshot", "sound"})
    EXPECT_FALSE(PreviewButton(*dialog, name)->isEnabled()) << name;
}

struct KindCase {
  const char* name;
  samplegen::MakerLayout layout;
  bool soundAfterPlay;  // J7 keeps the sound off
  enum { StopsAtEnd, PlayTimeMovesSlider, IndexNoticeRefreshes } end;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PreviewKindTest : public PreviewTest, public ::testing::WithParamInterface<KindCase> {};

constexpr int kKindFrames = 50;  // two seconds

TEST_P(PreviewKindTest, PlaysMovesTheSliderAndHandlesTheEndMessage) {
  const KindCase& c = GetParam();
  samplegen::MakerRecordingOptions o;
  o.layout = c.layout;
  o.frames = kKindFrames;
  o.width = 176;
  o.height = 144;
  const std::string path = folder.File("maker.bin");
  const samplegen::MakerRecording recording = samplegen::WriteMakerRecording(o, path);
  ASSERT_TRUE(recording.ok()) << recording.error;

  auto dialog = Open(path);
  ASSERT_TRUE(SpinUntil([&] { return dialog->Playing(); }, 20000))
      << "error " << backend.GetLastError() << ", boxes " << boxes.size();
  EXPECT_EQ(dialog->SoundOn(), c.soundAfterPlay);
  auto* slider = dialog->findChild<QSlider*>("position");
  auto* information = dialog->findChild<QListWidget*>("information");

  switch (c.end) {
    case KindCase::StopsAtEnd:
      // The timer follows the library's position, then the end stops playback.
      EXPECT_TRUE(SpinUntil([&] { return slider->value() > 0; }, 10000));
      ASSERT_TRUE(SpinUntil([&] { return !dialog->Playing(); }, 20000));
      EXPECT_EQ(slider->value(), 0);
      EXPECT_TRUE(PreviewButton(*dialog, "play")->isEnabled());
      EXPECT_FALSE(PreviewButton(*dialog, "pause")->isEnabled());
      break;
    case KindCase::PlayTimeMovesSlider: {
      // No timer: the slider stays until the library reports the play time.
      SpinUntil([] { return false; }, 1200);
      EXPECT_EQ(slider->value(), 0);
      ASSERT_TRUE(platform::PostMessage(dialog->NoticeWindow(), 1453, 0, 1));
      EXPECT_TRUE(SpinUntil([&] { return slider->value() > 0; }, 5000));
      EXPECT_LT(slider->value(), 200);
      // The end of the recording (the port in wParam) leaves playback alone.
      SpinUntil([] { return false; }, 2500);
      EXPECT_TRUE(dialog->Playing());
      break;
    }
    case KindCase::IndexNoticeRefreshes:
      EXPECT_TRUE(SpinUntil([&] { return slider->value() > 0; }, 10000));
      information->clear();
      ASSERT_TRUE(platform::PostMessage(dialog->NoticeWindow(), 1453, uintptr_t(2) << 16 | 1, 0));
      ASSERT_TRUE(SpinUntil([&] { return information->count() == 2; }, 5000));
      EXPECT_EQ(information->item(0)->text(), Text(68) + QString::number(kKindFrames));
      SpinUntil([] { return false; }, 2500);
      EXPECT_TRUE(dialog->Playing());
      break;
  }
  dialog->reject();
  EXPECT_FALSE(dialog->FileOpen());
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewKindTest,
    ::testing::Values(KindCase{"JpJ4", samplegen::MakerLayout::JpJ4, true, KindCase::StopsAtEnd},
                      KindCase{"JpJ7", samplegen::MakerLayout::JpJ7, false, KindCase::StopsAtEnd},
                      KindCase{"TmM4", samplegen::MakerLayout::Tm4k, true, KindCase::PlayTimeMovesSlider},
                      KindCase{"Lm", samplegen::MakerLayout::LmChunks, true, KindCase::IndexNoticeRefreshes}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uitest
