#pragma once
// A program started in the background, for tests that act on it while it
// runs (signals) or start it under a resource limit. No shell is involved:
// the arguments go to the program as they are.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] is a path, not looked up
  // Changes to the inherited environment: a value sets the variable, an
  // empty value removes it.
  std::map<std::string, std::string> environment;
  std::string workingFolder;  // empty: the test's own
  std::string outputFile;     // standard output and error go here; empty: /dev/null
  // RLIMIT_FSIZE in bytes with SIGXFSZ ignored, so that a write beyond it
  // fails with EFBIG as on a full disk; negative: no limit.
  long long fileSizeLimit = -1;
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // False once it has ended.
  bool Running();
  bool Signal(int signal) const;
  // Waits for the end: the exit status; -1 when it never started or a
  // signal ended it (EndingSignal says which).
  int Wait();
  int EndingSignal() const { return signal_; }

 private:
  void Ended(int rawStatus);

  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  int signal_ = 0;
};

}  // namespace testsupport
