/*
 * Runs a program with no shell and collects its output. RunCommand starts it by posix_spawnp with
 * standard input from /dev/null and standard output and error sent into two close-on-exec pipes.
 * It then closes the parent's write ends, lets Drain read both pipes until each reaches end of
 * file, and only then reaps the child with waitpid. Fd owns every descriptor, so each early return
 * closes whatever was opened. RunShell hands a script to /bin/sh -c, and ShellQuote turns any text
 * into one single-quoted word.
 */
#include "testing/support/Command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// The parent's environment, passed to posix_spawnp unchanged.
extern char** environ;

namespace testsupport {
namespace {

// Closes what it holds at the end of scope.
struct Fd {
  // -1 means nothing is held; Close resets to it, so a second Close or the destructor after Close
  // does nothing.
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// On failure both Fd stay at -1.
bool MakePipe(Fd& read, Fd& write) {
  int ends[2];
  // Close-on-exec, so that programs other threads start never hold them open.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  read.fd = ends[0];
  write.fd = ends[1];
  return true;
}

// Reads both pipes until both are closed; reading one only could block the
// program on the other once its buffer is full.
void Drain(Fd& outPipe, Fd& errPipe, CommandResult& r) {
  char buffer[65536];
  while (outPipe.fd >= 0 || errPipe.fd >= 0) {
    // A closed pipe keeps its slot with fd -1, which poll skips and reports with revents 0, so
    // index i always matches pipes[i] and texts[i].
    pollfd fds[2] = {{outPipe.fd, POLLIN, 0}, {errPipe.fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Any poll error other than EINTR stops reading; the output gathered so far stays in r, and
      // the Fd destructors close the pipes.
      return;
    }
    Fd* pipes[2] = {&outPipe, &errPipe};
    std::string* texts[2] = {&r.out, &r.err};
    for (int i = 0; i < 2; ++i) {
      // When the writer closes, revents carries POLLHUP, so end of file is also reached through
      // this read.
      if (pipes[i]->fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(pipes[i]->fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        pipes[i]->Close();
      }
    }
  }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult r;
  // Empty argv: exitCode stays -1 and both texts stay empty.
  if (argv.empty()) return r;
  Fd outRead, outWrite, errRead, errWrite;
  // If the second pipe fails, the first pair is closed by the Fd destructors.
  if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) return r;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 gives the child descriptors 1 and 2 without close-on-exec, so they survive exec while the
  // original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);
  std::vector<char*> args;
  // posix_spawnp takes char* const[]; the strings in argv outlive the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number instead of setting errno.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must close before Drain, otherwise the pipes never
  // report end of file and Drain waits forever.
  outWrite.Close();
  errWrite.Close();
  if (spawned != 0) {
    r.err = "cannot start " + argv[0];
    return r;
  }

  // Draining before waitpid matters: a child that fills a pipe buffer would block, and waiting on
  // it first would deadlock.
  Drain(outRead, errRead, r);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A waitpid failure other than EINTR keeps the output but leaves exitCode at -1.
    if (errno != EINTR) return r;
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The script is passed as a single argument, so sh parses it once.
CommandResult RunShell(const std::string& script) { return RunCommand({"/bin/sh", "-c", script}); }

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Each quote becomes '\'' (close, escaped quote, reopen): it's turns into 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace testsupport
