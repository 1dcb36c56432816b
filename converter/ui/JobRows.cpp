#include "converter/ui/JobRows.h"

#include <QDateTime>

#include "converter/backends/InHouseProbe.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/config/Destination.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {
namespace {

constexpr int kWithSound = 20;
constexpr int kWithoutSound = 21;
constexpr int kNotRecognised = 26;
constexpr int kUnreadableFile = 27;
constexpr int kLayoutUnsupported = 122;

int RejectionText(int result) {
  switch (result) {
    case kUnreadable:
      return kUnreadableFile;
    case kUnsupportedLayout:
      return kLayoutUnsupported;
    default:
      return kNotRecognised;
  }
}

// Why recognition turned a file down, beyond the notice's text: an
// unknown file may only look unknown because the playback library is missing.
QString RejectionDetail(int result) {
  if (result != kUnknownFormat) return {};
  const std::string problem = InHouseLibraryProblem();
  return problem.empty() ? QString() : QString::fromStdString("The playback library " + problem);
}

}  // namespace

QString StatusText(int32_t status) {
  return status >= kJobPending && status <= kJobSkipped ? Text(texts::kFirstStatusName + status) : QString();
}

QStringList RowTexts(const ConversionJob& job) {
  const QString source = QString::fromStdString(job.sourcePath);
  return {source.mid(source.lastIndexOf('/') + 1),
          QDateTime::fromSecsSinceEpoch(job.fileTime).toString("yyyy/MM/dd HH:mm:ss"),
          QString("%1 KB").arg(job.fileSize / 1024),
          QString("%1X%2").arg(job.width).arg(job.height),
          Text(job.hasAudio ? kWithSound : kWithoutSound),
          StatusText(job.status),
          QString::fromStdString(job.destPath)};
}

FileJob JobForFile(const QString& path, const Settings& settings) {
  const std::string source = path.toStdString();
  SourceInfo info;
  const int result = RecogniseSource(source, info);
  if (result != kRecognised) return {std::nullopt, {path, result, RejectionText(result), RejectionDetail(result)}};
  const JobOutputOptions output = OutputOptionsFor(settings);
  return {MakeConversionJob(source, DestinationFor(source, settings), info, output.convertAudio, output.outputSize,
                            output.customWidth, output.customHeight),
          {}};
}

}  // namespace trelvix::ui
