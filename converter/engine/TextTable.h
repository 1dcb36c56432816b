#pragma once
// The program's numbered texts that the runner and the command line use:
// message boxes name their text and caption by number, the list shows
// kFirstStatusName + status for a row. LoadText gives the English text; the
// window interface fills the rest of the table.
#include <cstdint>

namespace trelvix {

namespace texts {
inline constexpr int kProgressPrefix = 8;
inline constexpr int kCannotOpenSource = 49;
inline constexpr int kCannotCreateAvi = 50;
inline constexpr int kVideoFailed = 51;
inline constexpr int kAudioFailed = 52;
inline constexpr int kListEmpty = 53;
inline constexpr int kAllProcessed = 54;
inline constexpr int kConfirmStop = 57;
inline constexpr int kCaptionQuestion = 59;
inline constexpr int kCaptionInformation = 60;
inline constexpr int kCaptionError = 61;
inline constexpr int kFirstStatusName = 62;  // + JobStatus, 62..67
inline constexpr int kConverterNotice = 88;
}  // namespace texts

// The text of `number`; "" for a number the table does not hold (yet).
const char* LoadText(int number);

}  // namespace trelvix
