/*
 * Decides which back end reads a recording by its content alone. After opening the file and
 * recording its size and creation time, it rejects short files, then runs each maker layout test
 * in table order and after them the in-house probe. The first test that passes fills in its
 * findings. A file no test claims is classed as unsupported when it starts with one of two
 * markers, and otherwise as unknown.
 */
#include "converter/backends/SourceRecognition.h"

#include <cstring>

#include "converter/backends/InHouseProbe.h"
#include "converter/backends/MakerLayouts.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace trelvix {
namespace {

// Files of 512 bytes or fewer are reported as unreadable.
constexpr uint64_t kShortestRecording = 513;
// The probe's format value that selects variant J4; any other positive value selects TY.
constexpr int32_t kFormatWithJ4Variant = 50;

void ClearFindings(SourceInfo& info) {
  // fileSize and fileTime are kept; only what a test finds is reset.
  info.width = info.height = info.streamType = info.hasAudio = 0;
  info.kind = 0;
  info.variant = 0;
}

bool TestInHouseProbe(const platform::File& file, SourceInfo& info) {
  const int32_t format = ProbeWithInHouseLibrary(file.Descriptor());
  if (format <= 0) return false;
  info.kind = kKindQZ;
  info.streamType = 1;
  info.variant = format == kFormatWithJ4Variant ? kVariantJ4 : kVariantTY;
  return true;
}

}  // namespace

int RecogniseSource(const std::string& path, SourceInfo& info) {
  info = SourceInfo{};
  platform::File file;
  if (!file.OpenRead(path)) return kUnreadable;
  info.fileSize = file.Size();
  info.fileTime = platform::FileCreationTime(path).value_or(0);
  if (info.fileSize < kShortestRecording) return kUnreadable;

  RecognitionSource source(file, info.fileSize);
  for (const NamedLayoutTest& layout : kMakerLayoutTests) {
    // Each test starts from cleared findings so a failed test's partial values do not leak into
    // the next one or into the result.
    ClearFindings(info);
    if (layout.test(source, info)) return kRecognised;
  }
  ClearFindings(info);
  if (TestInHouseProbe(file, info)) return kRecognised;
  ClearFindings(info);

  uint8_t marker[4];
  if (source.ReadExact(0, marker, 4) &&
      (std::memcmp(marker, "DBDK", 4) == 0 || std::memcmp(marker, "IBDK", 4) == 0))
    return kUnsupportedLayout;
  return kUnknownFormat;
}

}  // namespace trelvix
