#pragma once
// What tells the libraries over the core apart: the layout they read (where
// the payload lies in the file and which libavformat demuxer reads it) and
// the picture and sound forms their callers expect. Everything else is shared.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class File;
}

namespace openlibs {

// Bytes of a recording that belong to the payload.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Finds the payload of an open recording of `size` bytes: the ranges, in
// file order, that joined make the stream the demuxer reads (a maker's
// headers around them left out). False when the file is not the layout.
using FindPayload = bool (*)(const platform::File& file, uint64_t size, std::vector<ByteRange>& payload);

// A sound record kept beside the payload: its coded bytes, and how many
// picture records come before it in the file.
struct SoundRecord {
  ByteRange bytes;
  int32_t picturesBefore = 0;
};

// Lists the sound records of an open recording, in file order; a record the
// end of the file cuts is left out.
using FindSound = void (*)(const platform::File& file, uint64_t size, std::vector<SoundRecord>& records);

// Sound that a layout carries in records of its own rather than in the
// payload's stream.
struct RecordSound {
  FindSound find = nullptr;
  const char* decoder = nullptr;  // libavcodec's decoder of one record: "pcm_alaw", "pcm_s16le" ...
  int32_t sampleRate = 0;
};

struct LibraryFlavour {
  const char* demuxer;                // libavformat's name for the payload: "mpeg", "dhav", "m4v", "h264" ...
  uint32_t headerLength = 0;          // a fixed header before the payload, which runs to the end of the file
  FindPayload findPayload = nullptr;  // when set, finds the payload instead of headerLength
  bool chromaVFirst = false;          // planar pictures as Y, V, U (else Y, U, V)
  bool soundOnlyWhenSwitchedOn = false;  // sound reaches the decode callback only after PlaySound
  RecordSound recordSound{};             // none: the payload's own sound stream, if any
};

// The payload of a file that may start with a 40-byte "IMKH", "4HKH" or
// "4MKH" header: all that follows the header, or the whole file without one.
bool ImkhPayload(const platform::File& file, uint64_t size, std::vector<ByteRange>& payload);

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
