#pragma once
// The source buffer of a port in stream mode: the host puts bytes in, the
// port's decoding thread reads them through libavformat in sessions. A
// session ends when the buffer is reset (what it still holds is not wanted),
// when the port stops, or when the host asks what remains while nothing is
// buffered: then no more input is pending, so the session finishes what it
// holds and only then does the remainder read 0.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace openlibs {

class StreamInput {
 public:
  // Empties the buffer and sets its capacity.
  void Open(size_t capacity);
  // False, taking nothing, when `size` bytes do not fit.
  bool Fits(size_t size);
  void Put(const std::vector<uint8_t>& bytes);
  // Drops everything buffered; the running session ends without delivering more.
  void Reset();
  // Bytes buffered plus what the running session has read and not finished.
  uint32_t Remain();
  // Readers give up (true) or may wait again (false).
  void Interrupt(bool interrupted);

  // --- The decoding thread ---
  // Waits until bytes are buffered; false when interrupted.
  bool WaitForData();
  // Starts a session; its number tells a later reset apart.
  uint64_t BeginSession();
  void EndSession();
  // True while no reset happened since `session` began.
  bool Current(uint64_t session);
  // Up to `size` bytes, waiting for some; 0 at the end of the session.
  int Read(uint8_t* buffer, int size);

 private:
  size_t Buffered() const { return bytes_.size() - start_; }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint8_t> bytes_;
  size_t start_ = 0;  // first unread byte
  size_t capacity_ = 0;
  bool interrupted_ = false;
  bool inSession_ = false;
  bool finishing_ = false;  // no more input is pending: the session ends once the buffer is empty
  uint64_t resets_ = 0;
  uint64_t sessionResets_ = 0;  // resets_ when the session began
  uint64_t heldBySession_ = 0;
};

}  // namespace openlibs
