/*
 * Starts a program in a child process with stdin from /dev/null and stdout and stderr into one
 * file, with an optional working folder, file size limit and environment changes. Running polls
 * without blocking and Wait blocks; both record the exit code or signal once through Ended, after
 * which Signal, Running and Wait leave the pid alone. execve takes argv[0] as a path, with no
 * search.
 */
#include "testing/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace testsupport {
namespace {

// Every inherited variable named in changes is dropped, and only changes with a non-empty value
// are added back, so an empty value removes a variable.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (changes.count(entry.substr(0, entry.find('='))) == 0) result.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) result.push_back(name + "=" + value);
  return result;
}

// The pointers point into texts, which must outlive their use and must not grow.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  if (options.argv.empty()) return;
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a copy of a threaded process are made.
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = Environment(options.environment);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;
  const std::string& folder = options.workingFolder;
  const long long limit = options.fileSizeLimit;

  pid_ = ::fork();
  if (pid_ != 0) return;
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Exit code 126 marks a failed setup, and 127 a failed exec.
  if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
  // A negative limit means none. Ignoring SIGXFSZ makes a write past the limit fail instead of
  // killing the child.
  if (limit >= 0) {
    const rlimit r{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
    ::signal(SIGXFSZ, SIG_IGN);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

bool ChildProcess::Signal(int signal) const { return pid_ > 0 && !ended_ && ::kill(pid_, signal) == 0; }

bool ChildProcess::Running() {
  if (pid_ <= 0 || ended_) return false;
  int raw = 0;
  // waitpid gives 0 while the child runs, and -1 on error; both count as running.
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  Ended(raw);
  return false;
}

int ChildProcess::Wait() {
  if (pid_ <= 0 || ended_) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  Ended(raw);
  return status_;
}

void ChildProcess::Ended(int rawStatus) {
  ended_ = true;
  if (WIFEXITED(rawStatus)) status_ = WEXITSTATUS(rawStatus);
  if (WIFSIGNALED(rawStatus)) signal_ = WTERMSIG(rawStatus);
}

}  // namespace testsupport
