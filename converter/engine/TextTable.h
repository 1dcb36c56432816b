#pragma once
// The program's 125 numbered texts (entries 0..124): every window takes its
// labels from here, message boxes name their text and caption by number, the
// list shows kFirstStatusName + status for a row. The words live in
// TextTable.txt and are built into the program enciphered (TextTableKey.h).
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

// The text of entry `number`, deciphered into one buffer of kTextBufferSize
// bytes that the next call overwrites (copy it to keep it); null for a
// number outside 0..124. For the thread that owns the windows only.
const char* LoadText(int number);

}  // namespace trelvix
