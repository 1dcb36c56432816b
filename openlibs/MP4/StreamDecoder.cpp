/*
 * Runs one decoding port. Host calls put bytes into input_ under mutex_, and a thread started by
 * Open takes them kChunk bytes at a time, splits them into pictures with libavcodec's MPEG-4
 * parser and decodes them. Show packs each picture into picture_, draws it and either calls the
 * callback or waits a frame time in Pace. The condition variable changed_ carries every change in
 * both directions: new bytes, freed room, play, pause, reset and close. Close joins the thread
 * before the codec objects are freed.
 */
#include "openlibs/MP4/StreamDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

namespace openlibs {
namespace {
// Bytes the thread takes from the buffer at a time.
constexpr size_t kChunk = 4096;
}  // namespace

// Close runs first, so reopening a port stops its old thread and frees its codec before new ones
// are made. A rate outside 1..1000 is ignored, and the previous rate stays.
bool StreamDecoder::Open(int32_t rate, platform::WindowHandle window) {
  Close();
  // A window without a picture surface (the converter's message window) gets nothing drawn.
  painter_.Bind(window);
  av_log_set_level(AV_LOG_QUIET);  // damaged streams are expected; libavcodec's complaints go nowhere useful
  if (!StartCodec()) {
    StopCodec();
    return false;
  }
  SetRate(rate);
  std::lock_guard lock(mutex_);
  input_.clear();
  readAt_ = busy_ = 0;
  open_ = true;
  playing_ = paused_ = closing_ = false;
  resetPending_ = false;
  awaitKey_ = true;
  shown_ = 0;
  // The new thread blocks on mutex_ until Open returns, so its first wait sees every field set
  // above.
  thread_ = std::thread(&StreamDecoder::Run, this);
  return true;
}

void StreamDecoder::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    closing_ = true;
  }
  // The lock is released before waking and joining, because the thread must take it to see
  // closing_ and leave its wait.
  changed_.notify_all();
  thread_.join();
  StopCodec();
  std::lock_guard lock(mutex_);
  open_ = playing_ = closing_ = false;
  input_.clear();
  readAt_ = busy_ = 0;
}

bool StreamDecoder::StartCodec() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  if (!codec) return false;
  codec_ = avcodec_alloc_context3(codec);
  parser_ = av_parser_init(AV_CODEC_ID_MPEG4);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!codec_ || !parser_ || !frame_ || !packet_) return false;
  codec_->thread_count = 1;  // pictures leave in order, one at a time, as the callback takes them
  return avcodec_open2(codec_, codec, nullptr) >= 0;
}

void StreamDecoder::StopCodec() {
  if (parser_) av_parser_close(parser_);
  parser_ = nullptr;
  avcodec_free_context(&codec_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

bool StreamDecoder::Play() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    playing_ = true;
    paused_ = false;
  }
  changed_.notify_all();
  return true;
}

bool StreamDecoder::Add(const uint8_t* data, int32_t count, int32_t waitMs) {
  // A block larger than kCapacity could never fit, so it is refused at once instead of being
  // waited on.
  if (!data || count <= 0 || size_t(count) > kCapacity) return false;
  std::unique_lock lock(mutex_);
  auto fits = [&] { return !open_ || closing_ || input_.size() - readAt_ + size_t(count) <= kCapacity; };
  // With waitMs 0 the predicate is checked once, without waiting. The wait also ends when the port
  // closes, and the next line then refuses the bytes.
  if (!changed_.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), fits)) return false;
  if (!open_ || closing_) return false;
  // Consumed bytes are erased only when appending would pass kCapacity. Example: readAt_ 400 KiB,
  // 500 KiB held and 100 KiB more arriving. The 200 KiB unread fits, but 600 KiB would not, so the
  // first 400 KiB go first.
  if (readAt_ > 0 && input_.size() + size_t(count) > kCapacity) {
    input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(readAt_));
    readAt_ = 0;
  }
  input_.insert(input_.end(), data, data + count);
  lock.unlock();
  changed_.notify_all();
  return true;
}

void StreamDecoder::ResetBuffer() {
  {
    std::lock_guard lock(mutex_);
    input_.clear();
    readAt_ = 0;
    resetPending_ = true;
  }
  changed_.notify_all();
}

bool StreamDecoder::SetRate(int32_t rate) {
  if (rate < 1 || rate > 1000) return false;
  rate_ = rate;
  return true;
}

void StreamDecoder::SetPaused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  changed_.notify_all();
}

int32_t StreamDecoder::UnshownBytes() {
  std::lock_guard lock(mutex_);
  // busy_ keeps a taken chunk counted until it is decoded. Example: 10000 bytes fed and a
  // 4096-byte chunk taken give 5904 + 4096 = 10000.
  return int32_t(input_.size() - readAt_ + busy_);
}

bool StreamDecoder::WriteBmp(const char* path) { return painter_.SaveBitmap(path); }

void StreamDecoder::Run() {
  std::vector<uint8_t> chunk;
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return closing_ || resetPending_.load() || (playing_ && !paused_ && input_.size() > readAt_);
    });
    if (closing_) return;
    // The reset is handled outside the lock, and the fresh parser forgets any partial picture from
    // before it.
    if (resetPending_.exchange(false)) {
      lock.unlock();
      // What the parser and the decoder hold belongs to the old position.
      av_parser_close(parser_);
      parser_ = av_parser_init(AV_CODEC_ID_MPEG4);
      avcodec_flush_buffers(codec_);
      continue;
    }
    const size_t n = std::min(kChunk, input_.size() - readAt_);
    chunk.assign(input_.begin() + std::ptrdiff_t(readAt_), input_.begin() + std::ptrdiff_t(readAt_ + n));
    readAt_ += n;
    busy_ = n;
    lock.unlock();
    changed_.notify_all();  // room for the feeder

    DecodeChunk(chunk.data(), chunk.size());

    lock.lock();
    busy_ = 0;
    lock.unlock();
    changed_.notify_all();
  }
}

void StreamDecoder::DecodeChunk(const uint8_t* data, size_t size) {
  // The parser may hold part of a picture between chunks and gives a packet only once the picture
  // is complete. A pending reset ends the chunk early, so old bytes are not decoded.
  while (size > 0 && parser_ && !resetPending_.load()) {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser_, codec_, &out, &outSize, data, int(std::min<size_t>(size, INT32_MAX)),
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return;
    data += used;
    size -= size_t(used);
    if (outSize > 0) {
      packet_->data = out;
      packet_->size = outSize;
      Decode(packet_);
    }
  }
}

void StreamDecoder::Decode(const AVPacket* packet) {
  if (avcodec_send_packet(codec_, packet) < 0) return;
  while (avcodec_receive_frame(codec_, frame_) >= 0) {
    // After an open or a seek, references are missing until a key picture.
    if (frame_->pict_type == AV_PICTURE_TYPE_I) awaitKey_ = false;
    if (!awaitKey_.load() && !resetPending_.load()) Show(frame_);
    av_frame_unref(frame_);
  }
}

void StreamDecoder::Show(const AVFrame* f) {
  const int w = f->width, h = f->height;
  if (w <= 0 || h <= 0 || (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P)) return;
  // Chroma sizes round up: 352x288 needs 101376 + 2 x 25344 = 152064 bytes, and 5x3 needs 15 + 2 x
  // 6 = 27 bytes.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  picture_.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* y = picture_.data();
  uint8_t* u = y + size_t(w) * h;
  uint8_t* v = u + size_t(cw) * ch;
  av_image_copy_plane(y, w, f->data[0], f->linesize[0], w, h);
  av_image_copy_plane(u, cw, f->data[1], f->linesize[1], cw, ch);
  av_image_copy_plane(v, cw, f->data[2], f->linesize[2], cw, ch);
  painter_.Draw(f);
  const Mp4DisplayCallback callback = callback_.load();
  if (callback)
    callback(port_, picture_.data(), int32_t(picture_.size()), shown_, w, h);
  else
    Pace();
  // shown_ numbers the pictures shown since Open, starting at 0.
  ++shown_;
}

// Without a callback the pictures are meant to be watched: one per frame time,
// held while paused, cut short by a reset or the close.
void StreamDecoder::Pace() {
  std::unique_lock lock(mutex_);
  // SetRate keeps rate_ within 1..1000, so 25 gives 40 ms per picture and 1000 gives 1 ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 / rate_.load());
  changed_.wait_until(lock, until, [&] { return closing_ || resetPending_.load(); });
  changed_.wait(lock, [&] { return closing_ || resetPending_.load() || !paused_; });
}

}  // namespace openlibs
