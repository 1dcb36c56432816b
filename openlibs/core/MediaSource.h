#pragma once
// A recording opened through libavformat: the payload the library's flavour
// finds (a maker's headers left out) is read by the flavour's demuxer.
// Index() reads every packet once, without decoding.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "openlibs/core/LibraryFlavour.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace openlibs {

struct RecordingIndex {
  int32_t frames = 0;       // video frames
  int64_t firstMs = 0;      // time of the first frame, the origin of the stamps
  int64_t durationMs = 0;   // from the first frame's time to the end of the last frame
  int32_t frameRate = 25;   // whole pictures per second
  std::vector<int32_t> keyFrames;  // numbers of the key frames, ascending
  // Stamp (ms from firstMs) of each picture in display order. Frames the
  // container gives no time are placed one frame after the one before.
  std::vector<int32_t> stamps;
};

class MediaSource {
 public:
  MediaSource();
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  // 0 or an ErrorCode.
  int Open(const std::string& path, const LibraryFlavour& flavour);
  // The next packet of the video or sound stream; false at the end or on a read error.
  bool Next(AVPacket* packet);
  // Reads the rest of the recording from the start of the streams.
  RecordingIndex Index();

  AVStream* Video() const { return video_; }
  AVStream* Sound() const { return sound_; }
  int64_t StampMs(int64_t pts, const AVStream* stream) const;

 private:
  class PayloadReader;
  void Close();

  AVFormatContext* context_ = nullptr;
  AVIOContext* io_ = nullptr;  // over payload_, when the payload is not one run to the end
  std::unique_ptr<PayloadReader> payload_;
  AVStream* video_ = nullptr;
  AVStream* sound_ = nullptr;
};

}  // namespace openlibs
