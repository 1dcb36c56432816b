// Stand-in of the maker's AVI converter "TKL_AVIConvert.dll" (kind TK,
// variant T7): converts a recording of a 128-byte "TRKS" header and an
// MPEG-4 Part 2 stream into a real AVI file with libavformat (the pictures
// copied, not re-encoded), on a thread of its own. Its position runs from 0
// to 50, which it reaches once the file is complete and closed.
// STANDIN_TKL_PICTURE_MS (read at the start) rests after each picture.
// The entries carry the C names of the decorated ones ("_TKL_AVIConvertStart@12"
// is TKL_AVIConvertStart).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kHandles = 4;
// Run caps the position at 49 while packets are written, so 50 is seen only after the trailer is
// written and both files are released, and only when the run was not aborted and no write failed.
constexpr int32_t kComplete = 50;
// The demuxer skips this many bytes through skip_initial_bytes, so it reads only the stream after
// the header.
constexpr int kHeaderBytes = 128;

// One conversion per handle. used is guarded by gMutex. position and abort are atomic because the
// Run thread writes and reads them while the entries run on the caller's thread. Once the thread
// starts, the two format contexts belong to Run, which frees them.
struct Conversion {
  bool used = false;
  int32_t speed = 0;
  std::atomic<int32_t> position{0};
  std::atomic<bool> abort{false};
  std::thread thread;
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  // The source size, at least 1, divides the read offset in Run. For example, with 400000 of
  // 1000000 bytes read, the position is 400000 * 50 / 1000000 = 20.
  int64_t size = 1;
  int pictureMs = 0;

  // Aborting makes Run stop after its current packet and skip the trailer. abort is cleared again
  // after the join so that the next Start can run.
  void Finish() {
    abort = true;
    if (thread.joinable()) thread.join();
    abort = false;
  }

  // Opens both files; false when either cannot be.
  bool Prepare(const char* source, const char* destination) {
    std::FILE* f = std::fopen(source, "rb");
    char tag[4] = {};
    // The size is measured whenever the file opens, even when the tag does not match.
    const bool marked = f && std::fread(tag, 1, 4, f) == 4 && std::memcmp(tag, "TRKS", 4) == 0;
    if (f) {
      std::fseek(f, 0, SEEK_END);
      size = std::max<long>(1, std::ftell(f));
      std::fclose(f);
    }
    if (!marked) return false;
    av_log_set_level(AV_LOG_QUIET);
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "skip_initial_bytes", kHeaderBytes, 0);
    const int opened = avformat_open_input(&in, source, av_find_input_format("m4v"), &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    if (avformat_find_stream_info(in, nullptr) < 0 || in->nb_streams < 1) return false;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", destination) < 0) return false;
    AVStream* video = avformat_new_stream(out, nullptr);
    if (!video || avcodec_parameters_copy(video->codecpar, in->streams[0]->codecpar) < 0) return false;
    // A zero tag lets the AVI muxer choose its own tag for the codec instead of carrying over the
    // input's.
    video->codecpar->codec_tag = 0;
    video->time_base = AVRational{1, 25};
    if (avio_open(&out->pb, destination, AVIO_FLAG_WRITE) < 0) return false;
    return avformat_write_header(out, nullptr) >= 0;
  }

  void Release() {
    if (out) {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
      out = nullptr;
    }
    avformat_close_input(&in);
  }

  void Run() {
    AVPacket* packet = av_packet_alloc();
    int64_t n = 0;
    bool ok = true;
    while (!abort.load() && av_read_frame(in, packet) >= 0) {
      packet->stream_index = 0;
      // Pictures are stamped 0, 1, 2… at 25 a second, whatever the input said. They are rescaled
      // to the stream time base that the muxer settled on in write_header, which may differ from
      // the 1/25 set in Prepare.
      packet->pts = packet->dts = av_rescale_q(n++, AVRational{1, 25}, out->streams[0]->time_base);
      packet->duration = 0;
      packet->pos = -1;
      // Once a write fails, ok stays false, but the loop goes on reading.
      ok = av_interleaved_write_frame(out, packet) >= 0 && ok;
      const int64_t read = in->pb ? avio_tell(in->pb) : 0;
      position = int32_t(std::min<int64_t>(kComplete - 1, read * kComplete / size));
      if (pictureMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pictureMs));
    }
    av_packet_free(&packet);
    // On an abort, no trailer is written and the position stays below 50.
    const bool whole = !abort.load();
    if (whole) ok = av_write_trailer(out) >= 0 && ok;
    Release();
    if (whole && ok) position = kComplete;
  }
};

std::mutex gMutex;
std::array<Conversion, kHandles> gConversions;

// gMutex is held only for the lookup; the pointer is used after it is released.
Conversion* At(int32_t handle) {
  std::lock_guard lock(gMutex);
  return handle >= 0 && handle < kHandles && gConversions[size_t(handle)].used ? &gConversions[size_t(handle)] : nullptr;
}

}  // namespace

STANDIN_API int32_t TKL_AVIConvertOpen() {
  std::lock_guard lock(gMutex);
  for (int32_t i = 0; i < kHandles; ++i) {
    if (!gConversions[size_t(i)].used) {
      gConversions[size_t(i)].used = true;
      gConversions[size_t(i)].position = 0;
      return i;
    }
  }
  return -1;
}

// No end message is ever sent; the result only tells a live handle (0) from an unknown one (-1).
STANDIN_API int32_t TKL_RegistConvertEndMsg(int32_t handle, void*, uint32_t, int32_t) { return At(handle) ? 0 : -1; }

STANDIN_API int32_t TKL_AVISetConvertSpeed(int32_t handle, int32_t code) {
  Conversion* c = At(handle);
  if (!c) return -1;
  c->speed = code;
  return 0;
}

// A previous run on this handle is stopped first. If Prepare fails, Release frees whatever it had
// opened.
STANDIN_API int32_t TKL_AVIConvertStart(int32_t handle, const char* source, const char* destination) {
  Conversion* c = At(handle);
  if (!c || !source || !destination) return -1;
  c->Finish();
  c->position = 0;
  const char* rest = std::getenv("STANDIN_TKL_PICTURE_MS");
  // When the variable is unset, there is no rest between pictures.
  c->pictureMs = rest ? std::atoi(rest) : 0;
  if (!c->Prepare(source, destination)) {
    c->Release();
    return -1;
  }
  c->thread = std::thread(&Conversion::Run, c);
  return 0;
}

STANDIN_API int32_t TKL_AVIConvertStop(int32_t handle) {
  Conversion* c = At(handle);
  if (!c) return -1;
  c->Finish();
  return 0;
}

// The thread is joined before the slot is marked free, so Open never hands out a slot whose
// conversion is still running.
STANDIN_API int32_t TKL_AVIConvertClose(int32_t handle, int32_t) {
  Conversion* c = At(handle);
  if (!c) return -1;
  c->Finish();
  std::lock_guard lock(gMutex);
  c->used = false;
  return 0;
}

#ifndef STANDIN_TKL_WITHOUT_GETPOS
// Gives -1 for an unknown handle, otherwise 0 to 50.
STANDIN_API int32_t TKL_AVIConvertGetPos(int32_t handle) {
  Conversion* c = At(handle);
  return c ? c->position.load() : -1;
}
#endif
