#pragma once
// Recordings of kind DH, which the converter feeds to the stream decoder
// "MP4.dll" itself, around MPEG-4 Part 2 video encoded on the spot:
// - variant ST: a 16-byte header that starts with the text "DAHUA" and its
//   zero, then the elementary stream;
// - variant AT: no such header. A 16-byte file header and a 24-byte stream
//   header of the recorder's own, then each picture in a chunk: a tag
//   ("51dc" for 720 x 288, "31dc" for 720 x 576, "?1dc" for 720 x 480), the
//   picture's length (le32), the picture, zeros up to a multiple of 8.
#include <string>
#include <vector>

#include "tools/samplegen/VideoEncoder.h"

namespace samplegen {

enum class DhVariant { ST, AT };

struct DhRecordingOptions {
  DhVariant variant = DhVariant::ST;
  char chunkDigit = '5';  // AT: '5', '3' or '?', the first character of the chunk tags
  int frames = 25;        // 25 per second
  int width = 352;
  int height = 288;
  int gop = 12;
  // A 440 Hz tone after every picture, as a sound record (00 00 01 F0) that
  // the converter reads itself: IMA ADPCM blocks at 8000 Hz (coding 9), or
  // with rawSound 16-bit samples at 4000 Hz (coding 1). Variant AT carries
  // each record in a chunk of its own, tagged "01wb".
  bool sound = false;
  bool rawSound = false;
  bool keepSources = false;
};

struct StreamRecording {
  int frames = 0;                // pictures written
  int soundSampleRate = 0;       // 0 without sound
  std::vector<Picture> sources;  // with keepSources, in display order
  std::string error;
  bool ok() const { return error.empty(); }
};

StreamRecording WriteDhRecording(const DhRecordingOptions& options, const std::string& path);

}  // namespace samplegen
