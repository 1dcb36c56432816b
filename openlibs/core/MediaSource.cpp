/*
 * Opens a recording for the core. Open finds the payload through the flavour, then lets
 * libavformat read it in one of two ways: straight from the file past a leading header, or through
 * PayloadReader, which presents scattered byte ranges as one seekable stream. Open requires a
 * video stream and takes the best sound stream if there is one; Next then returns only packets of
 * those two. Index reads every packet once to count frames, list key frames and build
 * display-order times in milliseconds from the first picture.
 */
#include "openlibs/core/MediaSource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "platform/File.h"

namespace openlibs {

// Always returns true. A file of at least 40 bytes that starts with one of the tags gives {40,
// size - 40}, such as {40, 960} for 1000 bytes; any other file gives the whole file.
bool ImkhPayload(const platform::File& file, uint64_t size, std::vector<ByteRange>& payload) {
  constexpr uint64_t kHeaderLength = 40;
  uint8_t tag[4] = {};
  uint64_t start = 0;
  if (file.ReadAt(0, tag, sizeof tag) == sizeof tag && size >= kHeaderLength)
    for (const char* known : {"IMKH", "4HKH", "4MKH"})
      if (std::memcmp(tag, known, 4) == 0) start = kHeaderLength;
  payload.assign(1, ByteRange{start, size - start});
  return true;
}

// The payload ranges of one file read as one stream, for libavformat's
// custom I/O.
class MediaSource::PayloadReader {
 public:
  // starts_ holds running totals: ranges of 100, 50 and 200 bytes start at 0, 100 and 150 of a
  // 350-byte stream.
  PayloadReader(platform::File file, std::vector<ByteRange> ranges) : file_(std::move(file)), ranges_(std::move(ranges)) {
    starts_.reserve(ranges_.size());
    for (const ByteRange& r : ranges_) {
      starts_.push_back(total_);
      total_ += r.length;
    }
  }

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<PayloadReader*>(opaque);
    int done = 0;
    while (done < size && self->position_ < self->total_) {
      // upper_bound finds the first range starting after the position, so the range before it
      // holds the position. Position 120 gives range 1, 20 bytes in, with at most 30 bytes left in
      // it.
      const size_t i = size_t(std::upper_bound(self->starts_.begin(), self->starts_.end(), self->position_) -
                              self->starts_.begin()) - 1;
      const uint64_t into = self->position_ - self->starts_[i];
      const size_t want = size_t(std::min<uint64_t>(uint64_t(size - done), self->ranges_[i].length - into));
      const size_t got = self->file_.ReadAt(self->ranges_[i].offset + into, buffer + done, want);
      done += int(got);
      self->position_ += got;
      if (got < want) break;  // the file shrank under us
    }
    // A read that gets nothing is the end, reported as AVERROR_EOF and never as 0.
    return done > 0 ? done : AVERROR_EOF;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<PayloadReader*>(opaque);
    int64_t target = 0;
    // AVSEEK_FORCE is masked off, and AVSEEK_SIZE asks for the stream's length. A target equal to
    // total_ is allowed as the end position.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return int64_t(self->total_);
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = int64_t(self->position_) + offset; break;
      case SEEK_END: target = int64_t(self->total_) + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0 || uint64_t(target) > self->total_) return AVERROR(EINVAL);
    self->position_ = uint64_t(target);
    return target;
  }

 private:
  platform::File file_;
  std::vector<ByteRange> ranges_;
  std::vector<uint64_t> starts_;  // of each range within the stream
  uint64_t total_ = 0;
  uint64_t position_ = 0;
};

MediaSource::MediaSource() = default;
MediaSource::~MediaSource() { Close(); }

void MediaSource::Close() {
  // The format context is closed before the I/O context it reads through. The buffer is freed
  // through io_, because libavformat may have replaced the one handed in.
  avformat_close_input(&context_);
  if (io_) av_freep(&io_->buffer);
  avio_context_free(&io_);
  payload_.reset();
  video_ = sound_ = nullptr;
}

int MediaSource::Open(const std::string& path, const LibraryFlavour& flavour) {
  Close();
  platform::File file;
  if (!file.OpenRead(path)) return kCannotOpenFile;
  const uint64_t size = file.Size();
  std::vector<ByteRange> payload;
  if (flavour.findPayload) {
    if (!flavour.findPayload(file, size, payload)) return kNotRecognised;
  } else if (flavour.headerLength < size) {
    payload.push_back({flavour.headerLength, size - flavour.headerLength});
  }
  // Written as length <= size - offset so that a large offset plus length cannot wrap. For a
  // 1000-byte file, {40, 960} passes and {900, 200} fails.
  const auto inFile = [size](const ByteRange& r) { return r.offset <= size && r.length <= size - r.offset; };
  if (payload.empty() || !std::all_of(payload.begin(), payload.end(), inFile)) return kNotRecognised;

  // libav* would write about damage to the host's stderr; the results say what went wrong.
  av_log_set_level(AV_LOG_QUIET);
  const AVInputFormat* format = av_find_input_format(flavour.demuxer);
  context_ = avformat_alloc_context();
  if (!context_ || !format) return kNoMemory;
  AVDictionary* options = nullptr;
  std::string url;
  if (payload.size() == 1 && payload[0].offset + payload[0].length == size) {
    // One run to the end: libavformat reads the file itself.
    context_->skip_initial_bytes = int64_t(payload[0].offset);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" so that a path with a colon is never taken for another protocol.
    url = "file:" + path;
  } else {
    constexpr int kBufferSize = 32768;
    payload_ = std::make_unique<PayloadReader>(std::move(file), std::move(payload));
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (buffer) io_ = avio_alloc_context(buffer, kBufferSize, 0, payload_.get(), &PayloadReader::Read, nullptr,
                                         &PayloadReader::Seek);
    if (!io_) {
      av_free(buffer);
      return kNoMemory;
    }
    context_->pb = io_;
  }
  const int opened = avformat_open_input(&context_, url.c_str(), format, &options);
  av_dict_free(&options);
  if (opened < 0) return kNotRecognised;  // the context is freed on failure
  if (avformat_find_stream_info(context_, nullptr) < 0) return kNotRecognised;
  // A recording without video is not recognised. Sound is optional, and sound_ stays null without
  // it.
  const int videoIndex = av_find_best_stream(context_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return kNotRecognised;
  video_ = context_->streams[videoIndex];
  const int soundIndex = av_find_best_stream(context_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (soundIndex >= 0) sound_ = context_->streams[soundIndex];
  return kNoError;
}

// Packets of other streams are unreferenced and skipped. Returns false at the end or on a read
// error; the caller owns the packet it gets back and unreferences it.
bool MediaSource::Next(AVPacket* packet) {
  while (context_ && av_read_frame(context_, packet) >= 0) {
    if (packet->stream_index == video_->index || (sound_ && packet->stream_index == sound_->index)) return true;
    av_packet_unref(packet);
  }
  return false;
}

int64_t MediaSource::StampMs(int64_t pts, const AVStream* stream) const {
  if (pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  // With a 1/90000 time base, pts 180000 gives 2000 ms.
  return av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
}

RecordingIndex MediaSource::Index() {
  RecordingIndex index;
  std::vector<int64_t> times;  // ms per video frame in file order, AV_NOPTS_VALUE when not given
  AVPacket* packet = av_packet_alloc();
  // The loop reads the source to its end, so Next gives nothing more afterwards unless the context
  // is repositioned.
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
  // knownFrames counts the intervals between the first and last known times. Times N, 0, 40, N,
  // 120, N give 3 intervals over 120 ms, so (3000 + 60) / 120 = 25 frames a second.
  const int64_t knownFrames = firstKnown == times.end() ? 0 : (times.rend() - lastKnown) - (firstKnown - times.begin()) - 1;
  // A declared 29.97 rounds to 30. A declared rate outside 1..1000 falls back to the measured one.
  if (declared.num > 0 && declared.den > 0 && av_q2d(declared) >= 1.0 && av_q2d(declared) <= 1000.0)
    index.frameRate = int32_t(av_q2d(declared) + 0.5);
  else if (knownFrames > 0 && knownSpan > 0)
    index.frameRate = int32_t(std::max<int64_t>(1, (knownFrames * 1000 + knownSpan / 2) / knownSpan));
  const double step = 1000.0 / index.frameRate;

  // Fill the gaps, counting back from the first time given for the frames before it.
  std::vector<double> filled(times.size());
  const size_t anchor = firstKnown == times.end() ? 0 : size_t(firstKnown - times.begin());
  const double anchorTime = firstKnown == times.end() ? 0.0 : double(*firstKnown);
  // Frames before the first known time count back from it: anchor index 2 at 1000 ms with 40 ms
  // steps gives 920 and 960.
  for (size_t i = 0; i < anchor; ++i) filled[i] = anchorTime - double(anchor - i) * step;
  for (size_t i = anchor; i < times.size(); ++i)
    filled[i] = known(times[i]) ? double(times[i]) : (i == 0 ? anchorTime : filled[i - 1] + step);
  // Times come in decode order, and sorting puts them in display order, which differs when
  // pictures are reordered.
  std::sort(filled.begin(), filled.end());  // display order
  index.firstMs = int64_t(std::llround(filled.front()));
  index.stamps.reserve(filled.size());
  for (double t : filled) index.stamps.push_back(int32_t(std::llround(t) - index.firstMs));
  // Stamps are relative to the first picture: 1000, 1040 and 1080 give 0, 40 and 80, and a
  // duration of 80 + 40 = 120 ms. int64_t(step) truncates, so 30 frames a second add 33 ms.
  index.durationMs = int64_t(index.stamps.back()) + int64_t(step);
  return index;
}

}  // namespace openlibs
