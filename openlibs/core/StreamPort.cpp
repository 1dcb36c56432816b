/*
 * Runs stream-mode ports, one per port number in a static array. Host calls feed bytes through
 * records_ into input_ under inputLock_, while OpenStream, CloseStream, Play and Stop serialize on
 * control_ and start or end the decoding thread. That thread's Run loop waits for data and calls
 * Decode once per session: StreamDemuxer probes the buffer through ReadPacket, FrameDecoder
 * decodes the best video stream and any best audio stream, and the delivery lambdas pass results
 * to the callbacks and the painter. A reset or a stop cuts delivery through the session check, and
 * a pause holds back pictures.
 */
#include "openlibs/core/StreamPort.h"

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "openlibs/core/FrameDecoder.h"

namespace openlibs {
namespace {

constexpr int32_t kPlanarPicture = 3;
constexpr int32_t kPcmSound = 101;
// Serves as the least length OpenStream accepts and as the exact length of a repeated header.
constexpr size_t kStreamHeaderSize = 40;
// Whatever the host asks for, the buffer holds a few of its largest inputs.
constexpr size_t kLeastBuffer = 256 * 1024;
constexpr int kReadBlock = 32 * 1024;
// The layouts a stream may hold; nothing else is probed for.
constexpr const char* kStreamFormats = "mpeg,h264,hevc,m4v";

// Only an input of exactly this length beginning with one of the tags is dropped; the size test
// also comes before memcmp, so a null pointer with size 0 is never read.
bool IsStreamHeader(const uint8_t* p, size_t size) {
  if (size != kStreamHeaderSize) return false;
  for (const char* tag : {"IMKH", "4HKH", "4MKH"})
    if (std::memcmp(p, tag, 4) == 0) return true;
  return false;
}

// libavformat over a port's stream input for one session: probing finds the
// layout, then the streams are read until the input ends the session.
class StreamDemuxer {
 public:
  // Probing runs inside this constructor and reads through `read`, so it blocks on the port's
  // input; any failed step leaves Context() null.
  StreamDemuxer(void* opaque, int (*read)(void*, uint8_t*, int)) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBlock));
    io_ = buffer ? avio_alloc_context(buffer, kReadBlock, 0, opaque, read, nullptr, nullptr) : nullptr;
    if (!io_) {
      av_free(buffer);
      return;
    }
    context_ = avformat_alloc_context();
    if (!context_) return;
    context_->pb = io_;
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Probing considers only the layouts in kStreamFormats.
    context_->format_whitelist = av_strdup(kStreamFormats);
    // A failed open frees the context and sets it to null.
    opened_ = avformat_open_input(&context_, nullptr, nullptr, nullptr) >= 0;
    found_ = opened_ && avformat_find_stream_info(context_, nullptr) >= 0;
  }
  // Closing the input leaves a custom AVIO context alone, so its buffer and the context itself are
  // freed here afterwards.
  ~StreamDemuxer() {
    if (opened_) avformat_close_input(&context_);
    if (io_) av_freep(&io_->buffer);  // probing may have replaced the one given
    avio_context_free(&io_);
  }
  StreamDemuxer(const StreamDemuxer&) = delete;
  StreamDemuxer& operator=(const StreamDemuxer&) = delete;

  // Null when no layout with streams was found.
  AVFormatContext* Context() const { return found_ ? context_ : nullptr; }

 private:
  AVIOContext* io_ = nullptr;
  AVFormatContext* context_ = nullptr;
  bool opened_ = false;
  bool found_ = false;
};

// Built on first use and kept for the life of the process.
std::array<StreamPort, kPortCount>& Ports() {
  static std::array<StreamPort, kPortCount> ports;
  return ports;
}

}  // namespace

StreamPort* StreamPortAt(int32_t port) {
  return port >= 0 && port < kPortCount ? &Ports()[size_t(port)] : nullptr;
}

StreamPort* ActiveStreamPort(int32_t port) {
  StreamPort* p = StreamPortAt(port);
  return p && p->IsOpen() ? p : nullptr;
}

StreamPort::~StreamPort() { EndThread(); }

// Only the header's pointer and length are checked, not its content. bufferSize 64 KiB still gives
// a 256 KiB buffer.
bool StreamPort::OpenStream(int32_t number, StreamOutput output, const uint8_t* header, uint32_t size,
                            uint32_t bufferSize) {
  if (!header || size < kStreamHeaderSize) return Fail(kBadPort);
  if (OnDecodingThread()) return Fail(kOrderError);
  std::lock_guard lock(control_);
  // The old thread is ended before number_ and output_ change, so it never sees them switch
  // mid-session.
  EndThread();
  number_ = number;
  output_ = output;
  {
    // inputLock_ keeps a concurrent InputData from interleaving with the restart.
    std::lock_guard input(inputLock_);
    records_.Restart();
    input_.Open(std::max<size_t>(bufferSize, kLeastBuffer));
  }
  open_ = true;
  return true;
}

bool StreamPort::CloseStream() {
  if (!IsOpen()) return Fail(kOrderError);
  // Refused on the decoding thread, where EndThread could not join the thread itself.
  if (OnDecodingThread()) return Fail(kOrderError);
  std::lock_guard lock(control_);
  EndThread();
  open_ = false;
  return true;
}

bool StreamPort::InputData(const uint8_t* data, uint32_t size) {
  if (!IsOpen()) return Fail(kOrderError);
  if (!data && size) return Fail(kBadPort);
  // Recorders repeat their stream header now and then; it is no part of the stream.
  if (IsStreamHeader(data, size)) return true;
  std::lock_guard lock(inputLock_);
  // Checked against the size as given, before records_ unwraps it; a refused input feeds nothing
  // to records_.
  if (!input_.Fits(size)) return false;  // full: the host tries again
  std::vector<uint8_t> payload;
  payload.reserve(size);
  records_.Feed(data, size, payload);
  input_.Put(payload);
  return true;
}

bool StreamPort::ResetSourceBuffer() {
  if (!IsOpen()) return Fail(kOrderError);
  std::lock_guard lock(inputLock_);
  records_.Restart();
  // Bumps the session count, so Read returns 0 and wanted() turns false in a running Decode.
  input_.Reset();
  return true;
}

// No inputLock_ is taken, since input_ locks itself; asking while nothing is buffered ends the
// session.
uint32_t StreamPort::SourceBufferRemain() { return IsOpen() ? input_.Remain() : 0; }

bool StreamPort::Play(platform::WindowHandle window) {
  if (!IsOpen() || OnDecodingThread()) return Fail(kOrderError);
  std::lock_guard lock(control_);
  {
    std::lock_guard pause(pauseLock_);
    paused_ = false;
  }
  pauseChanged_.notify_all();
  // A thread left running after a Stop from inside a callback falls through and is joined below.
  if (thread_.joinable() && !stopRequested_.load()) return true;  // decoding, or resumed
  EndThread();
  // The painter is rebound only while no thread decodes.
  painter_.Bind(window);
  stopRequested_ = false;
  // Cleared before starting, or WaitForData would give up at once.
  input_.Interrupt(false);
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool StreamPort::Stop() {
  if (!IsOpen()) return Fail(kOrderError);
  // A thread cannot join itself, so it is only flagged and interrupted here; Run exits after the
  // callback returns, and a later Play, Stop or CloseStream joins it.
  if (OnDecodingThread()) {  // the thread ends after the callback returns
    stopRequested_ = true;
    input_.Interrupt(true);
    return true;
  }
  std::lock_guard lock(control_);
  EndThread();
  return true;
}

bool StreamPort::Pause(bool pause) {
  if (!IsOpen()) return Fail(kOrderError);
  {
    std::lock_guard lock(pauseLock_);
    paused_ = pause;
  }
  pauseChanged_.notify_all();
  return true;
}

void StreamPort::EndThread() {
  // Each blocking wait is woken before joining: the interrupt frees WaitForData and Read, and the
  // cleared pause frees WaitWhilePaused.
  stopRequested_ = true;
  input_.Interrupt(true);
  {
    std::lock_guard lock(pauseLock_);
    paused_ = false;
  }
  pauseChanged_.notify_all();
  if (thread_.joinable() && !OnDecodingThread()) thread_.join();
}

bool StreamPort::WaitWhilePaused() {
  std::unique_lock lock(pauseLock_);
  pauseChanged_.wait(lock, [&] { return !paused_ || stopRequested_.load(); });
  // False on stop, so the waiting picture is dropped.
  return !stopRequested_.load();
}

void StreamPort::Run() {
  while (!stopRequested_.load() && input_.WaitForData()) Decode();
}

int StreamPort::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const int got = static_cast<StreamPort*>(opaque)->input_.Read(buffer, size);
  // Read's 0 becomes end of file, which ends av_read_frame and with it the session.
  return got > 0 ? got : AVERROR_EOF;
}

void StreamPort::Decode() {
  // Taken before probing, so a reset during probing already counts as stale.
  const uint64_t session = input_.BeginSession();
  // libav* would write about damage to the host's stderr; what is decoded tells.
  av_log_set_level(AV_LOG_QUIET);
  const StreamDemuxer demuxer(this, &ReadPacket);
  AVFormatContext* context = demuxer.Context();
  // Without a context the whole branch is skipped; bytes read while probing stay consumed and
  // EndSession still runs.
  const int videoIndex = context ? av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
  FrameDecoder decoder;
  if (videoIndex >= 0 && decoder.OpenVideo(context->streams[videoIndex], output_.chromaVFirst)) {
    const AVStream* video = context->streams[videoIndex];
    const int soundIndex = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (soundIndex >= 0) decoder.OpenSound(context->streams[soundIndex]);
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    // Average rate first, then the real base rate, rounded and clamped to 1..1000, else 25:
    // 30000/1001 gives 29.97 + 0.5, which truncates to 30.
    const int32_t frameRate = rate.num > 0 && rate.den > 0 ? std::clamp(int32_t(av_q2d(rate) + 0.5), 1, 1000) : 25;
    int64_t pictures = 0, lastStamp = 0;
    // Nothing of a session that a reset ended reaches the host.
    auto wanted = [&] { return !stopRequested_.load() && input_.Current(session); };

    auto deliverPicture = [&](const DecodedPicture& p) {
      if (!wanted() || !WaitWhilePaused()) return;
      // Milliseconds from the picture count: at 25 per second the fourth picture, count 3, gets 3
      // * 1000 / 25 = 120.
      lastStamp = pictures++ * 1000 / frameRate;
      OpenFrameInfo info{p.width, p.height, int32_t(lastStamp), kPlanarPicture, frameRate};
      // Callbacks are loaded for each picture, so a callback set mid-stream takes effect at once.
      if (OpenDecodeCallback decode = decodeCallback_.load())
        decode(number_, const_cast<uint8_t*>(p.data), p.size, &info, 0, 0);
      painter_.DrawPlanar(p.data, p.width, p.height, output_.chromaVFirst);
      if (OpenDisplayCallback display = displayCallback_.load())
        display(number_, const_cast<uint8_t*>(p.data), p.size, p.width, p.height, int32_t(lastStamp), kPlanarPicture,
                0);
    };
    auto deliverSound = [&](const DecodedSound& s) {
      const OpenDecodeCallback decode = decodeCallback_.load();
      if (!decode || !wanted()) return;
      // Sound carries the stamp of the latest picture and does not wait on a pause.
      if (output_.soundOnlyWhenSwitchedOn && !soundOn_.load()) return;
      OpenFrameInfo info{0, 0, int32_t(lastStamp), kPcmSound, s.sampleRate};
      decode(number_, const_cast<uint8_t*>(s.data), s.size, &info, 0, 0);
    };

    AVPacket* packet = av_packet_alloc();
    // Stops when the packet cannot be allocated, when a reset or stop makes it unwanted, or at end
    // of input or a read error.
    while (packet && wanted() && av_read_frame(context, packet) >= 0) {
      if (packet->stream_index == videoIndex)
        decoder.DecodeVideo(packet, deliverPicture);
      else if (packet->stream_index == soundIndex)
        decoder.DecodeSound(packet, deliverSound);
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Null packets drain the frames the decoders still buffer, but only for a session still
    // wanted.
    if (wanted()) {
      decoder.DecodeVideo(nullptr, deliverPicture);
      decoder.DecodeSound(nullptr, deliverSound);
    }
  }
  input_.EndSession();
}

}  // namespace openlibs
