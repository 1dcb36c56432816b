#pragma once
// Recordings in two makers' layouts that our own open libraries read, around
// real video (and sound) encoded on the spot:
// - a 40-byte "IMKH" header followed by an MPEG-2 program stream written by
//   libavformat's "vob" muxer (kind HK);
// - "DHAV" packets: a 24-byte header with its extension records, the frame,
//   and an 8-byte "dhav" trailer repeating the packet length (kind NH).
// These are not layouts of the in-house library's probe table; they have a
// writer of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/samplegen/VideoEncoder.h"

namespace samplegen {

enum class MakerLayout { ImkhProgramStream, DhavPackets };

struct MakerRecordingOptions {
  MakerLayout layout = MakerLayout::ImkhProgramStream;
  Codec codec = Codec::H264;  // H264, H265 or MPEG4
  int frames = 25;            // 25 per second
  int width = 352;
  int height = 288;
  int gop = 12;
  // Sound beside the pictures: MPEG audio layer II, 16000 Hz, in the program
  // stream; G.711 A-law, 8000 Hz, in DHAV packets. A 440 Hz tone, mono.
  bool sound = false;
  bool keepSources = false;
};

struct MakerRecording {
  int frames = 0;                // pictures written
  int soundSampleRate = 0;       // 0 without sound
  std::vector<Picture> sources;  // with keepSources, in display order
  std::string error;
  bool ok() const { return error.empty(); }
};

MakerRecording WriteMakerRecording(const MakerRecordingOptions& options, const std::string& path);

// The 40-byte "IMKH" header with the picture size and the sound flag where
// source recognition reads them (le16 at 28 and 30; le32 at 12, nonzero with sound).
std::vector<uint8_t> ImkhHeader(int width, int height, bool sound);

}  // namespace samplegen
