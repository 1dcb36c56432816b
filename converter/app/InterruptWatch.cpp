/*
 * Turns SIGINT and SIGTERM into a posted message. The constructor makes a pipe, starts the watcher
 * thread and installs OnSignal for both signals. The handler records the first signal with a
 * compare-exchange and writes one byte; the thread reads it and posts the message. The destructor
 * restores the previous handlers, writes the quit byte and joins the thread before closing the
 * pipe.
 */
#include "converter/app/InterruptWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace trelvix {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM};
constexpr char kSignalled = 'S';
constexpr char kQuit = 'Q';

std::atomic<int> gSignal{0};
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[2];

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void OnSignal(int signal) {
  int expected = 0;
  // Only the first signal is stored. Any later one finds the flag set, restores the default action
  // and re-raises, ending the process.
  if (!gSignal.compare_exchange_strong(expected, signal)) {
    // The second one: the user means it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  // errno is restored because the write may change it under the code the signal interrupted.
  const int savedErrno = errno;
  const ssize_t ignored = ::write(gPipe[1], &kSignalled, 1);
  (void)ignored;
  errno = savedErrno;
}

// Posts the message for each byte the handler wrote, until told to quit.
void Watch(platform::WindowHandle window, uint32_t message) {
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(gPipe[0], &byte, 1);
    // A read interrupted by a signal is retried. End of pipe, an error, or the quit byte ends the
    // thread.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == kQuit) return;
    platform::PostMessage(window, message, uintptr_t(gSignal.load()), 0);
  }
}

}  // namespace

InterruptWatch::InterruptWatch(platform::WindowHandle window, uint32_t message) {
  gSignal = 0;
  // Without a pipe there is no thread, so the destructor sees nothing joinable and leaves the
  // handlers alone.
  if (::pipe2(gPipe, O_CLOEXEC) != 0) return;  // no watch: the signals act as usual
  watcher_ = std::thread(Watch, window, message);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls the signal interrupted resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kWatched); ++i) ::sigaction(kWatched[i], &action, &gPrevious[i]);
}

InterruptWatch::~InterruptWatch() {
  if (!watcher_.joinable()) return;
  for (size_t i = 0; i < std::size(kWatched); ++i) ::sigaction(kWatched[i], &gPrevious[i], nullptr);
  // The quit byte wakes the thread's blocking read, so join can return.
  const ssize_t ignored = ::write(gPipe[1], &kQuit, 1);
  (void)ignored;
  watcher_.join();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

int InterruptWatch::Signal() { return gSignal.load(); }

}  // namespace trelvix
