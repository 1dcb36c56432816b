#pragma once
// An independent look at media files the tests wrote, through ffprobe and
// ffmpeg: stream facts and warnings, packets, and the decoded pictures and
// sound.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProbedStream {
  std::map<std::string, std::string> fields;  // as ffprobe names them
  std::string Get(const std::string& key) const;
  // -1 unless the field is a whole number ("N/A" too).
  long long Int(const std::string& key) const;
};

struct ProbeResult {
  bool ran = false;      // ffprobe exited 0
  std::string warnings;  // everything ffprobe printed at level warning
  std::vector<ProbedStream> streams;
};

// Every stream with its codec, tag, size, rates, sound format, and both
// frame counts: the header's (nb_frames) and the decoded (nb_read_frames).
ProbeResult Probe(const std::string& path);

// What ffprobe reads of the first video stream.
struct VideoFacts {
  bool ok = false;     // ffprobe accepted the file and found exactly one video stream
  std::string errors;  // ffprobe's warnings and errors
  std::string codec;
  int width = 0;
  int height = 0;
  long long frames = -1;  // decoded pictures
  int videoStreams = 0;
};
VideoFacts ProbeVideo(const std::string& path);

// The packets of the first video stream in file order.
struct Packet {
  bool key = false;
  long long size = 0;
  long long pts = -1;  // in the stream's time base: frames for AVI
  long long pos = -1;  // file offset of the packet's data
};
struct PacketList {
  bool ran = false;  // ffprobe exited 0
  std::string warnings;
  std::vector<Packet> packets;
};
PacketList ProbePackets(const std::string& path);

// How ffmpeg times the decoded pictures.
enum class Timing {
  kAsStored,      // each stored picture once, gaps left as they are
  kConstantRate,  // ffmpeg's own choice for raw output: gaps filled, surplus dropped
};

// All pictures of the first video stream as planar 4:2:0 bytes, one after the
// other. Empty unless ffmpeg succeeded; err gets its warnings (without the
// channel layout note) and, on failure, its exit status.
std::vector<uint8_t> DecodeVideo(const std::string& path, std::string& err, Timing timing);
// The decoded bytes cut into pictures of width x height; a short tail is dropped.
std::vector<std::vector<uint8_t>> SplitPictures(const std::vector<uint8_t>& yuv, int width, int height);

// The first sound stream as signed 16-bit mono samples; as DecodeVideo.
std::vector<int16_t> DecodeAudio(const std::string& path, std::string& err);

// Picture `index` of the video as planar 4:2:0 of width x height (scaled by
// ffmpeg when its size differs); empty when that fails.
std::vector<uint8_t> DecodePicture(const std::string& path, int index, int width, int height);

}  // namespace testsupport
