#include "testing/standins/StandInCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace standin {
namespace {

std::mutex gMutex;
std::string gLog;
std::map<std::string, int> gControls;

}  // namespace

void Record(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // A line longer than 511 characters is cut short by vsnprintf.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard lock(gMutex);
  gLog += line;
  gLog += '\n';
}

int Control(const char* name) {
  std::lock_guard lock(gMutex);
  auto it = gControls.find(name);
  // A control never set reads as 0.
  return it == gControls.end() ? 0 : it->second;
}

struct PictureStream::Codec_ {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
};

PictureStream::PictureStream(Codec codec) : codec_(new Codec_) {
  const AVCodec* c = avcodec_find_decoder(codec == Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
  codec_->context = avcodec_alloc_context3(c);
  // A single thread and the low-delay flag are set so that a picture can come out for the packet
  // that completes it.
  codec_->context->thread_count = 1;
  codec_->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // If opening fails the context becomes null, and every Decode on this stream then returns false.
  if (avcodec_open2(codec_->context, c, nullptr) < 0) avcodec_free_context(&codec_->context);
  codec_->packet = av_packet_alloc();
  codec_->frame = av_frame_alloc();
}

PictureStream::~PictureStream() {
  avcodec_free_context(&codec_->context);
  av_packet_free(&codec_->packet);
  av_frame_free(&codec_->frame);
  delete codec_;
}

bool PictureStream::Decode(const uint8_t* data, int size) {
  if (!codec_->context || !data || size <= 0) return false;
  // libavcodec reads a little past the end of a packet: give it padding.
  if (av_new_packet(codec_->packet, size) < 0) return false;
  std::memcpy(codec_->packet->data, data, size_t(size));
  const int sent = avcodec_send_packet(codec_->context, codec_->packet);
  // The packet is reused for every call, so its data is released once it has been sent.
  av_packet_unref(codec_->packet);
  if (sent < 0) return false;
  AVFrame* next = av_frame_alloc();
  // One frame at most is taken per packet, and only 4:2:0 pictures are kept.
  const bool got = avcodec_receive_frame(codec_->context, next) == 0 &&
                   (next->format == AV_PIX_FMT_YUV420P || next->format == AV_PIX_FMT_YUVJ420P);
  if (got) {
    // The stored picture is replaced only on success, so a failed decode leaves the last picture
    // in place.
    av_frame_unref(codec_->frame);
    av_frame_move_ref(codec_->frame, next);
    width_ = codec_->frame->width;
    height_ = codec_->frame->height;
  }
  av_frame_free(&next);
  return got;
}

const uint8_t* PictureStream::Plane(int i) const { return codec_->frame->data[i]; }
int PictureStream::Pitch(int i) const { return codec_->frame->linesize[i]; }

void PictureStream::CopyPlanar(uint8_t* out, bool vBeforeU) const {
  const int order[3] = {0, vBeforeU ? 2 : 1, vBeforeU ? 1 : 2};
  for (int p : order) {
    // The chroma planes are half width and half height: 352 x 288 copies 101376 + 25344 + 25344
    // bytes, each row at its visible width without the pitch padding.
    const int w = p == 0 ? width_ : width_ / 2, h = p == 0 ? height_ : height_ / 2;
    for (int row = 0; row < h; ++row, out += w) std::memcpy(out, Plane(p) + row * Pitch(p), size_t(w));
  }
}

void PictureStream::CopyPacked422(uint8_t* out) const {
  // Each chroma row serves two picture rows; each pixel pair gives four bytes, and an odd last
  // column is left out.
  for (int row = 0; row < height_; ++row) {
    const uint8_t* y = Plane(0) + row * Pitch(0);
    const uint8_t* u = Plane(1) + (row / 2) * Pitch(1);
    const uint8_t* v = Plane(2) + (row / 2) * Pitch(2);
    for (int x = 0; x + 1 < width_; x += 2, out += 4) {
      out[0] = y[x];
      out[1] = u[x / 2];
      out[2] = y[x + 1];
      out[3] = v[x / 2];
    }
  }
}

}  // namespace standin

extern "C" {

int StandIn_TakeCallLog(char* buffer, int capacity) {
  std::lock_guard lock(standin::gMutex);
  const int length = int(standin::gLog.size());
  if (buffer && capacity > 0) {
    // Copies at most capacity - 1 bytes and terminates them, yet returns the whole length: a
    // 100-byte log with capacity 50 copies 49 bytes and returns 100.
    const size_t n = std::min(size_t(capacity - 1), standin::gLog.size());
    std::memcpy(buffer, standin::gLog.data(), n);
    buffer[n] = 0;
  }
  // The log is cleared even when the caller passed no buffer.
  standin::gLog.clear();
  return length;
}

void StandIn_SetControl(const char* name, int value) {
  std::lock_guard lock(standin::gMutex);
  // Setting a name again overwrites its value.
  standin::gControls[name] = value;
}

void StandIn_ResetControls() {
  std::lock_guard lock(standin::gMutex);
  standin::gControls.clear();
}

}  // extern "C"
