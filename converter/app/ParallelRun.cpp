/*
 * Runs child conversions, at most maxJobs at once, each a new run of this program. A child gets
 * standard input from /dev/null, and its standard error and a progress descriptor (3) on pipes.
 * Each pass of Run does five things: forward the first signal to the running children and start no
 * more; start children up to the limit; poll the pipes for lines; reap the children that exited
 * and classify their exit statuses; and redraw one combined progress line on a terminal. The
 * counts gathered in summary_ are returned when nothing runs and nothing more may start.
 */
#include "converter/app/ParallelRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter/app/ChildProgress.h"
#include "converter/app/HeadlessRun.h"
#include "converter/app/InterruptWatch.h"
#include "platform/MessageLoop.h"

extern char** environ;

namespace trelvix {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The descriptor a child writes its progress to.
constexpr int kChildProgressFd = 3;
// Message the interrupt watch posts; the run polls the signal instead.
constexpr uint32_t WM_INTERRUPTED = 1460;

struct Child {
  size_t job = 0;
  pid_t pid = -1;
  int progressFd = -1;  // read ends of the child's pipes; -1 once at their end
  int errorFd = -1;
  std::string progressText;  // a line not yet ended
  std::string errorText;
  childprogress::Line last;
  Clock::time_point start;
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A descriptor above the standard three and the child's progress one, so
// that placing it in the child never meets itself.
int RaisedCloseOnExec(int fd) {
  // F_DUPFD_CLOEXEC returns the lowest free descriptor of at least 10, so it can never be 2 or 3,
  // the targets of the dup2 actions below.
  const int raised = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return raised;
}

class ParallelRunner {
 public:
  ParallelRunner(const std::vector<ChildJob>& jobs, int maxJobs)
      : jobs_(jobs), maxJobs_(size_t(maxJobs)), terminal_(isatty(STDERR_FILENO) != 0) {}

  ParallelSummary Run() {
    InterruptWatch interrupts(loop_.Window(), WM_INTERRUPTED);
    start_ = Clock::now();
    // The loop keeps going while any child runs, even after an interrupt, so each child's exit
    // status is collected.
    while (!running_.empty() || (summary_.interruptedBy == 0 && next_ < jobs_.size())) {
      if (const int signal = InterruptWatch::Signal(); signal != 0 && summary_.interruptedBy == 0) {
        summary_.interruptedBy = signal;
        // Each running child gets the signal once. Children are in their own process groups, so a
        // terminal's Ctrl-C reaches only this process.
        for (const Child& child : running_) ::kill(child.pid, signal);
      }
      while (summary_.interruptedBy == 0 && running_.size() < maxJobs_ && next_ < jobs_.size()) Start(next_++);
      Wait();
      Reap();
      DrawProgress();
    }
    ClearProgressLine();
    return summary_;
  }

 private:
  void Start(size_t job) {
    Child child;
    child.job = job;
    child.start = Clock::now();
    std::string error;
    // A child that cannot be spawned counts as failed at once and never enters running_.
    if (!Spawn(jobs_[job], child, error)) {
      Say(jobs_[job].source + ": cannot start a conversion process: " + error);
      ++summary_.counts.failed;
      return;
    }
    running_.push_back(std::move(child));
  }

  static bool Spawn(const ChildJob& job, Child& child, std::string& error) {
    int progress[2], errors[2];
    // Close-on-exec keeps every pipe end out of other children. A read end reports end of file
    // only once every copy of the write end is closed.
    if (::pipe2(progress, O_CLOEXEC) != 0) {
      error = std::strerror(errno);
      return false;
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
      error = std::strerror(errno);
      ::close(progress[0]);
      ::close(progress[1]);
      return false;
    }
    progress[1] = RaisedCloseOnExec(progress[1]);
    errors[1] = RaisedCloseOnExec(errors[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, progress[1], kChildProgressFd);
    // A process group of its own: a terminal's Ctrl-C reaches the parent
    // only, which passes exactly one signal on (a second would end the
    // child at once, without keeping what it wrote).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    // SIGINT, SIGTERM and SIGPIPE are reset to their default action in the child, and its mask is
    // emptied, whatever this process has installed or blocked.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 makes the child the leader of a new group named by its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> environment;
    // Any inherited TRELVIX_PROGRESS_FD entry (matched by prefix) is dropped, and one naming
    // descriptor 3 is added.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, childprogress::kVariable, std::strlen(childprogress::kVariable)) != 0)
        environment.emplace_back(*e);
    environment.push_back(std::string(childprogress::kVariable) + "=" + std::to_string(kChildProgressFd));
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{"trelvix"};
    arguments.insert(arguments.end(), job.arguments.begin(), job.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    // /proc/self/exe starts this same program again; argv[0] is "trelvix" and the job's arguments
    // follow.
    const int result = posix_spawn(&child.pid, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(progress[1]);
    ::close(errors[1]);
    if (result != 0) {
      error = std::strerror(result);
      ::close(progress[0]);
      ::close(errors[0]);
      return false;
    }
    child.progressFd = progress[0];
    child.errorFd = errors[0];
    return true;
  }

  // Waits up to a fifth of a second for lines from any child.
  void Wait() {
    std::vector<pollfd> fds;
    for (const Child& child : running_)
      for (int fd : {child.progressFd, child.errorFd})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty()) {
      ::usleep(20000);  // pipes closed, exit status not yet there
      return;
    }
    // On timeout or error this returns, and Reap and DrawProgress still run.
    if (::poll(fds.data(), fds.size(), 200) <= 0) return;
    for (Child& child : running_) {
      Drain(child.progressFd, child.progressText, [&](const std::string& line) {
        // Lines that do not parse are ignored. "skipped" only sets the flag and keeps the last
        // progress figures.
        if (auto parsed = childprogress::Parse(line)) {
          if (parsed->skipped)
            child.last.skipped = true;
          else
            child.last = *parsed;
        }
      });
      Drain(child.errorFd, child.errorText, [&](const std::string& line) { Relay(line); });
    }
  }

  // Reads what fd has without blocking and hands on each whole line; at the
  // end of the pipe also the last, unended one, and fd becomes -1.
  template <typename OnLine>
  static void Drain(int& fd, std::string& pending, OnLine onLine) {
    // At most one read of up to 4096 bytes per call, and only when poll reports data, so this
    // never blocks.
    if (fd < 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n > 0) pending.append(buffer, size_t(n));
    // With pending "progress 450 90\nprog", the first line is handed on and "prog" waits for the
    // rest.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      onLine(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    // On end of file or a read error, any unended remainder is handed on as a last line, and the
    // descriptor is closed and marked -1.
    if (n <= 0) {
      if (!pending.empty()) onLine(pending);
      pending.clear();
      ::close(fd);
      fd = -1;
    }
  }

  // Ends the children that exited.
  void Reap() {
    for (size_t i = 0; i < running_.size();) {
      Child& child = running_[i];
      int status = 0;
      // With WNOHANG the result is 0 while the child still runs, so that child is passed over this
      // time.
      const pid_t pid = ::waitpid(child.pid, &status, WNOHANG);
      if (pid != child.pid) {
        ++i;
        continue;
      }
      // What is still in the pipes belongs to this child's lines.
      while (child.progressFd >= 0 || child.errorFd >= 0) {
        // Progress lines read after the exit are discarded; error lines are still relayed.
        Drain(child.progressFd, child.progressText, [&](const std::string&) {});
        Drain(child.errorFd, child.errorText, [&](const std::string& line) { Relay(line); });
      }
      Ended(child, status);
      // Erasing shifts the next child into slot i, so i is not advanced.
      running_.erase(running_.begin() + long(i));
    }
  }

  void Ended(const Child& child, int status) {
    const ChildJob& job = jobs_[child.job];
    // ended_ counts every reaped child, whatever its outcome, for the "[n/total]" counter.
    ++ended_;
    if (WIFSIGNALED(status)) {
      Say(job.source + ": the conversion process ended by signal " + std::to_string(WTERMSIG(status)));
      ++summary_.counts.failed;
      return;
    }
    const int code = WEXITSTATUS(status);
    // Exit 0 with a skip reported counts as skipped; 0 or 3 counts as done; 130 or 143 counts as
    // stopped; anything else counts as failed.
    if (code == kExitOk && child.last.skipped) {
      ++summary_.counts.skipped;
    } else if (code == kExitOk || code == kExitConvertedWithLosses) {
      ++summary_.counts.done;
      if (code == kExitConvertedWithLosses) ++summary_.counts.withLosses;
      // Pictures of ended children stay in the overall rate after they leave running_.
      picturesEnded_ += child.last.pictures;
      if (terminal_) {
        const double seconds = std::chrono::duration<double>(Clock::now() - child.start).count();
        char rate[32];
        // Under 0.05 s the rate prints as 0.
        std::snprintf(rate, sizeof rate, "%.0f", seconds > 0.05 ? child.last.pictures / seconds : 0.0);
        Say(job.source + " -> " + job.destination + " (" + std::to_string(child.last.pictures) + " pictures, " +
            rate + " per second)");
      }
    } else if (code == kExitSignalBase + SIGINT || code == kExitSignalBase + SIGTERM) {
      ++summary_.stopped;
    } else {
      ++summary_.counts.failed;
    }
  }

  void Relay(const std::string& line) {
    // Every relayed line first erases the progress line, so child messages never land mid-line.
    ClearProgressLine();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }

  void Say(const std::string& text) { Relay("trelvix: " + text); }

  void ClearProgressLine() {
    if (!progressShown_) return;
    std::fputs("\r\033[K", stderr);
    progressShown_ = false;
  }

  // "[3/8] cam4.264 45%, cam5.264 12%  310 pictures/s"
  void DrawProgress() {
    if (!terminal_ || running_.empty()) return;
    const auto now = Clock::now();
    // Redraws at most every 250 ms once a line is shown.
    if (progressShown_ && now - lastDrawn_ < 250ms) return;
    lastDrawn_ = now;
    std::string line = "[" + std::to_string(ended_) + "/" + std::to_string(jobs_.size()) + "]";
    int64_t pictures = picturesEnded_;
    for (size_t i = 0; i < running_.size(); ++i) {
      const Child& child = running_[i];
      line += (i == 0 ? " " : ", ") + BaseName(jobs_[child.job].source) + " " +
              std::to_string(child.last.permille / 10) + "%";
      pictures += child.last.pictures;
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char rate[48];
    // The overall rate counts ended children's pictures plus each running child's last reported
    // count, over the time since Run began.
    std::snprintf(rate, sizeof rate, "  %.0f pictures/s", seconds > 0.05 ? double(pictures) / seconds : 0.0);
    std::fprintf(stderr, "\r\033[K%s%s", line.c_str(), rate);
    std::fflush(stderr);
    progressShown_ = true;
  }

  const std::vector<ChildJob>& jobs_;
  const size_t maxJobs_;
  const bool terminal_;
  platform::MessageLoop loop_;
  std::vector<Child> running_;
  size_t next_ = 0;
  size_t ended_ = 0;
  int64_t picturesEnded_ = 0;
  ParallelSummary summary_;
  Clock::time_point start_, lastDrawn_;
  bool progressShown_ = false;
};

}  // namespace

ParallelSummary RunChildJobs(const std::vector<ChildJob>& jobs, int maxJobs) {
  // A limit below 1 becomes 1, so jobs still run one at a time.
  return ParallelRunner(jobs, maxJobs < 1 ? 1 : maxJobs).Run();
}

}  // namespace trelvix
