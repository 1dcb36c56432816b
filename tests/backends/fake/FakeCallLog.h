#pragma once
// The call log of a fake maker's library: each entry appends one line, and
// the test takes the lines through the library's <Name>_Calls entry.
#include <cstdio>
#include <mutex>
#include <string>

// Internal to each fake library: a log shared by symbol would mix the fakes' calls.
namespace fakelog {
namespace {

std::mutex lock;
std::string calls;
std::string taken;

template <typename... Args>
void Record(const char* format, Args... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  std::lock_guard<std::mutex> hold(lock);
  if (!calls.empty()) calls += "; ";
  calls += line;
}

// The lines since the last take, joined by "; ".
const char* Take() {
  std::lock_guard<std::mutex> hold(lock);
  taken.swap(calls);
  calls.clear();
  return taken.c_str();
}

const char* SetOrNone(const void* p) { return p ? "set" : "none"; }

}  // namespace
}  // namespace fakelog
