#include "openlibs/core/MediaSource.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace openlibs {

size_t MakerHeaderLength(const std::string& path) {
  constexpr size_t kHeaderLength = 40;
  char tag[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  const size_t got = std::fread(tag, 1, sizeof tag, file);
  std::fclose(file);
  if (got != sizeof tag) return 0;
  for (const char* known : {"IMKH", "4HKH", "4MKH"})
    if (std::memcmp(tag, known, 4) == 0) return kHeaderLength;
  return 0;
}

MediaSource::~MediaSource() { avformat_close_input(&context_); }

int MediaSource::Open(const std::string& path, const LibraryFlavour& flavour) {
  avformat_close_input(&context_);
  video_ = sound_ = nullptr;
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return kCannotOpenFile;
  std::fclose(probe);

  // libav* would write about damage to the host's stderr; the results say what went wrong.
  av_log_set_level(AV_LOG_QUIET);
  const AVInputFormat* format = av_find_input_format(flavour.demuxer);
  context_ = avformat_alloc_context();
  if (!context_ || !format) return kNoMemory;
  if (flavour.makerHeader) context_->skip_initial_bytes = int64_t(MakerHeaderLength(path));
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" so that a path with a colon is never taken for another protocol.
  const std::string url = "file:" + path;
  const int opened = avformat_open_input(&context_, url.c_str(), format, &options);
  av_dict_free(&options);
  if (opened < 0) return kNotRecognised;  // the context is freed on failure
  if (avformat_find_stream_info(context_, nullptr) < 0) return kNotRecognised;
  const int videoIndex = av_find_best_stream(context_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return kNotRecognised;
  video_ = context_->streams[videoIndex];
  const int soundIndex = av_find_best_stream(context_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (soundIndex >= 0) sound_ = context_->streams[soundIndex];
  return kNoError;
}

bool MediaSource::Next(AVPacket* packet) {
  while (context_ && av_read_frame(context_, packet) >= 0) {
    if (packet->stream_index == video_->index || (sound_ && packet->stream_index == sound_->index)) return true;
    av_packet_unref(packet);
  }
  return false;
}

int64_t MediaSource::StampMs(int64_t pts, const AVStream* stream) const {
  if (pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
}

RecordingIndex MediaSource::Index() {
  RecordingIndex index;
  std::vector<int64_t> times;  // ms per video frame in file order, AV_NOPTS_VALUE when not given
  AVPacket* packet = av_packet_alloc();
  while (packet && Next(packet)) {
    if (packet->stream_index == video_->index) {
      const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (packet->flags & AV_PKT_FLAG_KEY) index.keyFrames.push_back(index.frames);
      times.push_back(StampMs(pts, video_));
      ++index.frames;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (times.empty()) return index;

  // The rate the container declares, else the one its times show.
  const auto known = [](int64_t t) { return t != AV_NOPTS_VALUE; };
  const auto firstKnown = std::find_if(times.begin(), times.end(), known);
  const auto lastKnown = std::find_if(times.rbegin(), times.rend(), known);
  const AVRational declared = video_->avg_frame_rate;
  const int64_t knownSpan = firstKnown == times.end() ? 0 : *lastKnown - *firstKnown;
  const int64_t knownFrames = firstKnown == times.end() ? 0 : (times.rend() - lastKnown) - (firstKnown - times.begin()) - 1;
  if (declared.num > 0 && declared.den > 0 && av_q2d(declared) >= 1.0 && av_q2d(declared) <= 1000.0)
    index.frameRate = int32_t(av_q2d(declared) + 0.5);
  else if (knownFrames > 0 && knownSpan > 0)
    index.frameRate = int32_t(std::max<int64_t>(1, (knownFrames * 1000 + knownSpan / 2) / knownSpan));
  const double step = 1000.0 / index.frameRate;

  // Fill the gaps, counting back from the first time given for the frames before it.
  std::vector<double> filled(times.size());
  const size_t anchor = firstKnown == times.end() ? 0 : size_t(firstKnown - times.begin());
  const double anchorTime = firstKnown == times.end() ? 0.0 : double(*firstKnown);
  for (size_t i = 0; i < anchor; ++i) filled[i] = anchorTime - double(anchor - i) * step;
  for (size_t i = anchor; i < times.size(); ++i)
    filled[i] = known(times[i]) ? double(times[i]) : (i == 0 ? anchorTime : filled[i - 1] + step);
  std::sort(filled.begin(), filled.end());  // display order
  index.firstMs = int64_t(std::llround(filled.front()));
  index.stamps.reserve(filled.size());
  for (double t : filled) index.stamps.push_back(int32_t(std::llround(t) - index.firstMs));
  index.durationMs = int64_t(index.stamps.back()) + int64_t(step);
  return index;
}

}  // namespace openlibs
