#include "player/api/PlayerPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "player/api/Pacing.h"

namespace quorbel {
namespace {

enum : int { kQuit = 0, kPause = 1, kPlay = 2 };

// The port whose playback thread this is; requests that need that thread at
// rest are refused from it (they would wait for themselves).
thread_local const PlayerPort* tPlaybackPort = nullptr;

// Acknowledgements from the playback thread come within a frame; polling
// each millisecond keeps the waiting host thread idle.
template <typename Predicate>
void PollUntil(Predicate done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(PlayerPort::kSettleMs)); }

}  // namespace

PlayerPort::PlayerPort(int32_t portNumber, PortParts parts) : parts_(std::move(parts)), portNumber_(portNumber) {}

PlayerPort::~PlayerPort() { Close(); }

bool PlayerPort::OnPlaybackThread() const { return tPlaybackPort == this; }

bool PlayerPort::Open(const char* path, platform::WindowHandle window) {
  if (OnPlaybackThread()) return false;
  if (opened_) Close();

  platform::File file;
  if (!path || strnlen(path, kMaxPathBytes + 1) > kMaxPathBytes || !file.OpenRead(path)) {
    errorCode_ = kReaderCannotOpen;
    return false;
  }
  if (!platform::IsWindow(window)) return false;

  try {
    FileProbeSource source(file);
    CreatedReader created = parts_.createReader(source, portNumber_);
    if (!created.reader) {
      // No probe matched, or the format has no reader here.
      errorCode_ = kReaderHeaderRejected;
      return false;
    }
    file.Close();  // the reader opens the file again by name
    if (!created.reader->Open(path, fileRefCallBack_, fileRefUser_)) {
      errorCode_ = created.reader->LastError() == kReaderCannotOpen ? kReaderCannotOpen : kReaderHeaderRejected;
      return false;
    }
    reader_ = std::move(created.reader);
  } catch (const std::exception&) {
    return false;  // no memory or no thread for the reader: the code stays as it was
  }
  opened_ = true;
  return true;
}

int32_t PlayerPort::Close() {
  if (OnPlaybackThread()) return 0;
  if (!opened_) return 1;
  Stop();
  if (started_) {
    quitEvent_.Set();
    thread_.join();
    // Requests the thread no longer needed must not reach the next one.
    quitEvent_.TryTake();
    pauseEvent_.TryTake();
    playEvent_.TryTake();
    output_.reset();
    if (decoder_) decoder_->CloseDecoder();
    decoder_.reset();
    started_ = false;
  }
  reader_->Close();
  reader_.reset();
  opened_ = false;
  endWindow_.store(nullptr, std::memory_order_relaxed);
  endMessage_.store(0, std::memory_order_relaxed);
  decCallBack_.store(nullptr, std::memory_order_release);
  fileRefCallBack_ = nullptr;
  fileRefUser_ = 0;
  rgb_.Release();
  return 1;
}

int32_t PlayerPort::Play(platform::WindowHandle window) {
  videoWindow_ = window;
  if (opened_ && !started_) {
    const int32_t kind = reader_->CodecKindOf();
    try {
      decoder_ = parts_.createDecoder(kind);
      if (decoder_) {
        int32_t extraLength = 0;
        const uint8_t* extra = reader_->DecoderConfig(extraLength);
        // A decoder that fails to open yields no pictures; playback still runs.
        decoder_->OpenDecoder(kind, reader_->Width(), reader_->Height(), extra, extraLength);
      }
      if (!decCallBack_.load(std::memory_order_acquire)) {
        output_ = parts_.createOutput();
        // A window that cannot be drawn into: play without pictures.
        if (output_ && !output_->Init(videoWindow_)) output_.reset();
      }
      thread_ = std::thread([this] { PlaybackThread(); });
    } catch (const std::exception&) {
      output_.reset();
      if (decoder_) decoder_->CloseDecoder();
      decoder_.reset();
      return 0;
    }
    started_ = true;
  }
  speedFactor_.store(1.0f, std::memory_order_relaxed);
  if (started_ && !Running()) {
    SignalPlay();
    // Hosts take 0 for a failed start, so answer only once the thread has
    // taken the request rather than after a fixed 10 ms that a busy machine
    // can overrun.
    AwaitPlayTaken();
  }
  Settle();
  return Running() ? 1 : 0;
}

int32_t PlayerPort::Stop() {
  if (OnPlaybackThread() || !opened_) return 0;
  ParkThread();
  reader_->Rewind();
  RestartDecoder();
  return 1;
}

int32_t PlayerPort::Pause(int32_t pause) {
  if (OnPlaybackThread() || !opened_) return 0;
  if (pause) {
    ParkThread();
    return 1;
  }
  if (!started_) return 0;
  return ResumeAndWait() ? 1 : 0;
}

void PlayerPort::ChangeSpeed(float factor) {
  speedFactor_.store(factor, std::memory_order_relaxed);
  if (started_ && !Running()) SignalPlay();  // a paused, stopped or finished port moves again
}

int32_t PlayerPort::Fast() {
  if (!opened_) return 0;
  float factor = SpeedFactor() * 0.5f;
  ChangeSpeed(factor < kFastestFactor ? kFastestFactor : factor);
  Settle();
  return Running() ? 1 : 0;
}

int32_t PlayerPort::Slow() {
  if (!opened_) return 0;
  float factor = SpeedFactor() * 2.0f;
  ChangeSpeed(factor > kSlowestFactor ? kSlowestFactor : factor);
  Settle();
  return Running() ? 1 : 0;
}

bool PlayerPort::SeekFrame(int32_t frame) {
  // Before the first Play there is no decoder to bring the picture up to the
  // frame, so the seek is refused and the reader left where it is.
  if (OnPlaybackThread() || !opened_ || !started_) return false;
  const bool wasRunning = ParkThread();

  uint32_t size = 0, time = 0;
  // Frame numbers are compared unsigned: a negative one lies beyond the index.
  const uint8_t* data = reader_->ReadFrameFromKey(uint32_t(frame), size, time);
  if (!data) {
    if (wasRunning) ResumeAndWait();
    return false;
  }
  const int32_t key = reader_->CurrentFrame();
  bool exact = false;
  Picture picture = DecodeToFrame(data, size, time, frame, exact);
  // B-frames stored right behind a key frame may show pictures before it
  // that rest on the previous key frame (an open GOP): from there they decode.
  if (!exact && key > 0 && decoder_ && decoder_->ReorderDepth() > 0 &&
      (data = reader_->ReadFrameFromKey(uint32_t(key - 1), size, time)))
    picture = DecodeToFrame(data, size, time, frame, exact);
  if (picture.data) Deliver(picture);
  if (wasRunning) ResumeAndWait();
  return true;
}

PlayerPort::Picture PlayerPort::DecodeToFrame(const uint8_t* data, uint32_t size, uint32_t time, int32_t frame,
                                              bool& exact) {
  // Nothing decoded before the seek may come out after it.
  RestartDecoder();
  // The target is the picture that takes the frame's stamp. A reordering
  // decoder gives it only after up to ReorderDepth further frames; the
  // pictures it holds then are the ones that follow the target.
  Picture picture;
  bool reached = false;
  uint32_t target = 0;
  int32_t framesPast = 0;
  while (data) {
    if (!reached && reader_->CurrentFrame() >= frame) {
      reached = true;
      target = time;
    }
    picture = Decode(data, size, time);
    if (reached) {
      if (picture.data && picture.stamp >= target) break;
      if (!decoder_ || framesPast++ >= decoder_->ReorderDepth()) break;
    }
    bool isKey = false;
    data = reader_->ReadNextFrame(size, isKey, time);
  }
  // The index ended first: the target is among the pictures still held.
  if (!data)
    while (reached && !(picture.data && picture.stamp >= target) && (picture = Drain()).data) {
    }
  exact = reached && picture.data && picture.stamp == target;
  return reached ? picture : Picture{};
}

bool PlayerPort::SeekPosition(float position) {
  if (!opened_) return false;
  const int32_t frame = reader_->FrameForPosition(position);
  if (frame == -1) return false;
  return SeekFrame(frame);
}

float PlayerPort::Position() { return opened_ ? reader_->FramePosition() : 0.0f; }
int32_t PlayerPort::CurrentFrame() { return opened_ ? reader_->CurrentFrame() : 0; }
int32_t PlayerPort::TotalFrames() { return opened_ ? int32_t(reader_->TotalFrames()) : 0; }
int32_t PlayerPort::Duration() { return opened_ ? int32_t(reader_->Duration()) : 0; }
int32_t PlayerPort::PlayedTime() { return opened_ ? int32_t(reader_->PlayedTime()) : 0; }

int32_t PlayerPort::SetDecCallBack(DecCallBack callback) {
  decCallBack_.store(callback, std::memory_order_release);
  return 1;
}

int32_t PlayerPort::SetFileRefCallBack(FileRefCallBack callback, int32_t user) {
  fileRefCallBack_ = callback;
  fileRefUser_ = user;
  return 1;
}

int32_t PlayerPort::SetFileEndMsg(platform::WindowHandle window, uint32_t message) {
  endMessage_.store(message, std::memory_order_relaxed);
  endWindow_.store(window, std::memory_order_release);
  return 1;
}

// Decoding. Only one thread at a time gets here: the playback thread, or the
// host while the thread is parked.

PlayerPort::Picture PlayerPort::Decode(const uint8_t* frame, uint32_t size, uint32_t stamp) {
  Picture p;
  if (!decoder_) return p;
  stamps_.Push(stamp);
  p.data = decoder_->DecodeFrame(frame, int32_t(size), p.size, p.width, p.height, p.layout);
  if (p.data) {
    // Waiting stamps beyond what the decoder can hold belong to frames that
    // gave no picture.
    stamps_.KeepLatest(size_t(std::max(decoder_->ReorderDepth(), 0)) + 1);
    p.stamp = stamps_.TakeOldest();
  }
  return p;
}

PlayerPort::Picture PlayerPort::Drain() {
  Picture p;
  if (!decoder_) return p;
  p.data = decoder_->DrainPicture(p.size, p.width, p.height, p.layout);
  if (p.data) {
    stamps_.KeepLatest(size_t(std::max(decoder_->ReorderDepth(), 1)));
    p.stamp = stamps_.TakeOldest();
  } else {
    stamps_.Clear();
  }
  return p;
}

void PlayerPort::RestartDecoder() {
  if (decoder_) decoder_->Flush();
  stamps_.Clear();
}

// Host side of the request protocol.

void PlayerPort::AwaitPlayTaken() {
  if (!playInFlight_) return;
  PollUntil([&] { return playTaken_.load(std::memory_order_acquire) != playTakenBefore_; });
  playInFlight_ = false;
}

void PlayerPort::SignalPlay() {
  // One request in flight at a time, so that each signal is taken exactly
  // once and the count tells when it was.
  AwaitPlayTaken();
  playTakenBefore_ = playTaken_.load(std::memory_order_acquire);
  playInFlight_ = true;
  playEvent_.Set();
}

bool PlayerPort::ParkThread() {
  if (!started_) return false;
  AwaitPlayTaken();
  if (!Running()) return false;
  pauseEvent_.Set();
  PollUntil([&] { return !Running(); });
  return true;
}

bool PlayerPort::ResumeAndWait() {
  AwaitPlayTaken();
  if (!Running()) {
    SignalPlay();
    // Taken means running, or parked again at once at the end of the recording.
    AwaitPlayTaken();
  }
  return Running();
}

// The playback thread.

bool PlayerPort::ParkUntilPlay() {
  for (;;) {
    switch (platform::WaitAny({&quitEvent_, &pauseEvent_, &playEvent_}, platform::kInfinite)) {
      case kQuit:
        return false;
      case kPlay:
        running_.store(true, std::memory_order_release);
        playTaken_.fetch_add(1, std::memory_order_acq_rel);
        return true;
      default:
        // A pause that arrives while parked asked for what already happened
        // (the thread parked at the end on its own): nothing to do.
        break;
    }
  }
}

void PlayerPort::PlaybackThread() {
  tPlaybackPort = this;
  Pacer pacer;
  running_.store(false, std::memory_order_release);
  if (!ParkUntilPlay()) return;
  for (;;) {
    const int event = platform::WaitAny({&quitEvent_, &pauseEvent_, &playEvent_}, int(pacer.NextWait()));
    if (event == kQuit) {
      running_.store(false, std::memory_order_release);
      return;
    }
    if (event == kPause) {
      running_.store(false, std::memory_order_release);
      if (!ParkUntilPlay()) return;
      pacer.Restart();
    } else if (event == kPlay) {
      playTaken_.fetch_add(1, std::memory_order_acq_rel);
    }

    // A read that finds no frame leaves the reader where it was only when
    // the index has no further frame; a short read moves past the damaged one.
    const int32_t before = reader_->CurrentFrame();
    // Taken before the read: an index already whole then has no further frame.
    const bool indexWhole = !reader_->Indexing();
    uint32_t size = 0, stamp = 0;
    bool isKey = false;
    const uint8_t* frame = reader_->ReadNextFrame(size, isKey, stamp);
    if (!frame) {
      pacer.NoFrame();
      if (reader_->CurrentFrame() == before) {
        // Pictures the decoder still holds come out before the end message.
        if (indexWhole)
          for (Picture held = Drain(); held.data; held = Drain()) Deliver(held);
        running_.store(false, std::memory_order_release);
        PostEndOfFile();
        // Woken again, read again: the index may have grown meanwhile.
        if (!ParkUntilPlay()) return;
      }
      continue;
    }
    if (const Picture picture = Decode(frame, size, stamp); picture.data) Deliver(picture);
    // With a decode callback frames follow one another as fast as they decode.
    if (decCallBack_.load(std::memory_order_acquire)) continue;
    pacer.AfterFrame(stamp, SpeedFactor());
  }
}

}  // namespace quorbel
