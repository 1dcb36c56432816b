#pragma once
// Support for the engine tests: temporary folders, an independent look at
// written AVI files through ffprobe and ffmpeg, pictures in every layout the
// intake takes, and a window that records posted messages.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "tools/samplegen/VideoEncoder.h"

namespace enginetest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct StreamInfo {
  std::string type;  // "video" / "audio"
  std::string tag;   // codec_tag_string
  std::string codec;
  int width = 0;
  int height = 0;
  int64_t frames = -1;  // nb_read_frames
  std::string frameRate;
  int sampleRate = 0;
  int channels = 0;
};

struct ProbeResult {
  bool ran = false;  // ffprobe exited 0
  std::vector<StreamInfo> streams;
  std::string warnings;  // ffprobe's stderr at level warning
};

ProbeResult ProbeAvi(const std::string& path);
// The video packets in file order as ffprobe reads them.
struct Packet {
  bool key = false;
  int size = 0;
  int64_t pts = -1;  // in frames
};
std::vector<Packet> ProbePackets(const std::string& path);
// The video decoded to planar 4:2:0 at its own size, frame after frame.
std::vector<std::vector<uint8_t>> DecodeVideo(const std::string& path, int width, int height);
// The sound decoded to 16-bit mono samples.
std::vector<int16_t> DecodeAudio(const std::string& path);

// A planar 4:2:0 picture converted to the buffer of a frame type.
std::vector<uint8_t> PictureAs(const samplegen::Picture& picture, int32_t frameType);

// Records what is posted to a registered window.
class RecordingWindow {
 public:
  RecordingWindow();
  ~RecordingWindow();
  platform::WindowHandle Handle() const { return handle_; }
  std::vector<platform::Message> Messages() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  platform::WindowHandle handle_ = nullptr;
};

}  // namespace enginetest
