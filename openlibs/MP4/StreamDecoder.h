#pragma once
// One port of libMP4.so: an MPEG-4 Part 2 stream decoder fed with buffers.
// Fed bytes wait in a bounded buffer; a thread of the port splits them into
// pictures at start codes (libavcodec's parser), decodes them and hands each
// picture, planar 4:2:0, to the display callback and, when the port was
// opened on a window with a picture surface, draws it there (the painter
// keeps the last picture for MP4_WriteBMP). With a callback pictures
// leave as fast as they decode; without one they are paced at the frame rate.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "converter/streams/Mp4Library.h"
#include "openlibs/core/WindowPainter.h"
#include "platform/Window.h"

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;

namespace openlibs {

class StreamDecoder {
 public:
  static constexpr size_t kCapacity = 512 * 1024;

  StreamDecoder() = default;
  ~StreamDecoder() { Close(); }
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  void SetPort(int32_t port) { port_ = port; }
  // Creates the decoder and its thread; an open port is opened afresh.
  // Pictures are drawn into `window` when it has a picture surface.
  bool Open(int32_t rate, platform::WindowHandle window);
  void Close();
  bool Play();
  // False when the bytes do not fit within waitMs (0: no wait) or the port is not open.
  bool Add(const uint8_t* data, int32_t count, int32_t waitMs);
  // Drops what was fed and not decoded yet; the decoder starts afresh.
  void ResetBuffer();
  // Shows nothing until the next key picture.
  void FindKeyPicture() { awaitKey_ = true; }
  void SetCallback(Mp4DisplayCallback callback) { callback_ = callback; }
  bool SetRate(int32_t rate);
  void SetPaused(bool paused);
  // Fed bytes not shown yet (0 once everything fed was decoded and shown).
  int32_t UnshownBytes();
  // Writes the last picture drawn into the window as a BMP file; false
  // before the first one, without a window, or when the file cannot be written.
  bool WriteBmp(const char* path);

 private:
  void Run();
  bool StartCodec();
  void StopCodec();
  void DecodeChunk(const uint8_t* data, size_t size);
  void Decode(const AVPacket* packet);
  void Show(const AVFrame* frame);
  void Pace();

  int32_t port_ = 0;
  std::atomic<Mp4DisplayCallback> callback_{nullptr};
  std::atomic<int32_t> rate_{25};
  std::atomic<bool> awaitKey_{true};
  std::atomic<bool> resetPending_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> input_;  // fed bytes from readAt_ on
  size_t readAt_ = 0;
  size_t busy_ = 0;  // bytes taken by the thread and not yet decoded
  bool open_ = false;
  bool playing_ = false;
  bool paused_ = false;
  bool closing_ = false;
  std::thread thread_;

  // Used by the port's thread only.
  AVCodecContext* codec_ = nullptr;
  AVCodecParserContext* parser_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> picture_;
  int32_t shown_ = 0;

  // Bound at open, before the thread starts; drawn into by the port's
  // thread, saved from the host's.
  WindowPainter painter_;
};

}  // namespace openlibs
