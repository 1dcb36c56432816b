#pragma once
// What tells the two open libraries apart: the layout they read and the
// picture and sound forms their callers expect. Everything else is shared.
#include <cstddef>

namespace openlibs {

struct LibraryFlavour {
  const char* demuxer;           // libavformat's name for the layout behind any maker header
  bool makerHeader;              // a 40-byte "IMKH", "4HKH" or "4MKH" header may lead the file
  bool chromaVFirst;             // planar pictures as Y, V, U (else Y, U, V)
  bool soundOnlyWhenSwitchedOn;  // sound reaches the decode callback only after PlaySound
};

inline constexpr int kPortCount = 32;

// Codes of GetLastError.
enum ErrorCode : int {
  kNoError = 0,
  kBadPort = 1,          // port outside 0..kPortCount-1, or a null argument
  kOrderError = 2,       // no recording open (or asked from the playback thread)
  kNoMemory = 6,
  kCannotOpenFile = 7,   // the file is missing or unreadable
  kNotRecognised = 17,   // not the library's layout, or no video in it
};

}  // namespace openlibs
