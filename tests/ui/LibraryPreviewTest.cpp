// The preview of recordings played by our own libraries: libMP4.so (DH, fed
// by the stream back end) and libPlayCtrl.so (HK, its playback thread) draw
// the recording's pictures into the preview's picture control.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "converter/backends/SourceRecognition.h"
#include "converter/ui/PictureView.h"
#include "tests/ui/UiFixture.h"
#include "tools/samplegen/MakerRecordings.h"
#include "tools/samplegen/StreamRecordings.h"

namespace uitest {
namespace {

// Generates a DH or HK recording with samplegen, keeping each source picture, and checks that
// recognition reports the expected kind. It then opens a PreviewDialog over a PlayerBackend and
// waits until it plays and has drawn more than two pictures. The shown picture is compared by luma
// with every source picture, and one of them must come within 4 levels. Each case pairs a kind and
// file name with the writer that makes its recording.
constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFrames = 250;  // ten seconds: still playing when the test looks

// What a writer returns: an empty error on success, and the source pictures that keepSources asks
// samplegen to hand back for the comparison.
struct Written {
  std::string error;
  std::vector<samplegen::Picture> sources;
};

Written WriteDh(const std::string& path) {
  samplegen::DhRecordingOptions o;
  o.frames = kFrames;
  o.width = kWidth;
  o.height = kHeight;
  o.keepSources = true;
  samplegen::StreamRecording r = samplegen::WriteDhRecording(o, path);
  // The "samplegen: " prefix makes the ASSERT_EQ against "" print where the failure came from; the
  // sources are moved out of the result.
  return {r.ok() ? std::string() : "samplegen: " + r.error, std::move(r.sources)};
}

Written WriteHk(const std::string& path) {
  samplegen::MakerRecordingOptions o;
  // The HK case is an IMKH program stream carrying H.264, which recognition must report as
  // kKindHK.
  o.layout = samplegen::MakerLayout::ImkhProgramStream;
  o.codec = samplegen::Codec::H264;
  o.frames = kFrames;
  o.width = kWidth;
  o.height = kHeight;
  o.keepSources = true;
  samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
  return {r.ok() ? std::string() : "samplegen: " + r.error, std::move(r.sources)};
}

struct PreviewCase {
  const char* name;
  BackendKind kind;
  const char* file;
  // Each case picks its writer through this pointer, so one test body serves both libraries.
  Written (*write)(const std::string& path);
};
// gtest prints the parameter through this, so failures name the case ("DH" or "HK") instead of
// dumping its bytes.
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

// Mean absolute difference of the picture's luma from the source's Y plane.
double LumaDifference(const QImage& picture, const samplegen::Picture& source) {
  double sum = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb p = picture.pixel(x, y);
      // Studio-range BT.601 luma, so it is comparable with the source Y plane: white (255,255,255)
      // gives 16 + 219 = 235, and black gives 16.
      const double luma = 16 + (65.481 * qRed(p) + 128.553 * qGreen(p) + 24.966 * qBlue(p)) / 255;
      // The Y plane is read row-major with a stride of kWidth, so pixel (x, y) is at y * 176 + x;
      // the size_t casts keep the product unsigned.
      sum += std::abs(luma - source.yuv[size_t(y) * kWidth + size_t(x)]);
    }
  // Mean over all 176 × 144 = 25344 pixels.
  return sum / (kWidth * kHeight);
}

class LibraryPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(LibraryPreview, ShowsTheRecordingsPicturesInThePictureControl) {
  testsupport::TempDir folder{"trelvix-library-preview"};
  const std::string path = folder.File(GetParam().file);
  const Written recording = GetParam().write(path);
  ASSERT_EQ(recording.error, "");
  SourceInfo info;
  ASSERT_EQ(RecogniseSource(path, info), kRecognised);
  ASSERT_EQ(info.kind, GetParam().kind);

  PlayerBackend backend;
  std::vector<ShownBox> boxes;
  const ConversionJob job = MakeConversionJob(path, path + ".avi", info, true, 0, 0, 0);
  PreviewDialog dialog(backend, job, QString::fromStdString(folder.Path()), [&](const ShownBox& box) {
    boxes.push_back(box);
    return MessageAnswer::Ok;
  });
  dialog.show();
  PictureView* view = dialog.View();
  // A shown box also ends the wait, so an error fails at once with its detail instead of after 20
  // seconds.
  ASSERT_TRUE(SpinUntil([&] { return !boxes.empty() || (dialog.Playing() && view->PictureCount() > 2); }, 20000))
      << "pictures " << view->PictureCount();
  // The streamed detail is only evaluated when the assertion fails, which is when boxes has at
  // least one entry.
  ASSERT_TRUE(boxes.empty()) << boxes[0].detail.toStdString();

  // The picture shown is one of the recording's, at its own size.
  const QImage picture = view->Picture();
  ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));
  // 255 is above any possible mean difference, so the first source always lowers it.
  double best = 255;
  for (const samplegen::Picture& source : recording.sources) best = std::min(best, LumaDifference(picture, source));
  // Which frame is on screen is unknown, so the closest source counts; 4 levels leaves room for
  // rounding in the colour conversion.
  EXPECT_LT(best, 4.0);
  dialog.reject();
}

// The third argument names the instances DH and HK after each case's name.
INSTANTIATE_TEST_SUITE_P(OwnLibraries, LibraryPreview,
                         ::testing::Values(PreviewCase{"DH", kKindDH, "cam.dav", &WriteDh},
                                           PreviewCase{"HK", kKindHK, "cam.mp4", &WriteHk}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uitest
