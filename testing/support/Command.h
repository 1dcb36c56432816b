#pragma once
// Runs a program and keeps what it printed, standard output and standard
// error apart. Its standard input is /dev/null, so nothing waits on a terminal.
#include <string>
#include <vector>

namespace testsupport {

struct CommandResult {
  int exitCode = -1;  // -1 when it could not start or was ended by a signal
  std::string out;
  std::string err;
};

// argv[0] is looked up on PATH; the arguments go to it as they are, no shell.
CommandResult RunCommand(const std::vector<std::string>& argv);

// script run by /bin/sh -c; every value in it must go through ShellQuote.
CommandResult RunShell(const std::string& script);

// s as one single-quoted shell word, whatever it holds.
std::string ShellQuote(const std::string& s);

}  // namespace testsupport
