#include "converter/engine/TextTable.h"

namespace trelvix {
namespace {

struct Text {
  int number;
  const char* text;
};

constexpr Text kTexts[] = {
    {texts::kProgressPrefix, "Progress: "},
    {texts::kCannotOpenSource, "The source file cannot be opened."},
    {texts::kCannotCreateAvi, "The AVI file cannot be created."},
    {texts::kVideoFailed, "No video compressor accepted the pictures."},
    {texts::kAudioFailed, "The sound stream could not be written."},
    {texts::kListEmpty, "The conversion list is empty."},
    {texts::kAllProcessed, "All files have been processed."},
    {texts::kConfirmStop, "Stop the conversion in progress?"},
    {texts::kCaptionQuestion, "Question"},
    {texts::kCaptionInformation, "Information"},
    {texts::kCaptionError, "Error"},
    {texts::kFirstStatusName + 0, "Pending"},
    {texts::kFirstStatusName + 1, "Converting"},
    {texts::kFirstStatusName + 2, "Failed"},
    {texts::kFirstStatusName + 3, "Stopped"},
    {texts::kFirstStatusName + 4, "Done"},
    {texts::kFirstStatusName + 5, "Skipped"},
    {texts::kConverterNotice, "This recording is converted by its maker's own converter, which takes a while."},
};

}  // namespace

const char* LoadText(int number) {
  for (const Text& t : kTexts)
    if (t.number == number) return t.text;
  return "";
}

}  // namespace trelvix
