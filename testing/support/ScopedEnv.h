#pragma once
// An environment variable set (or removed) for one scope, restored after.
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnv {
 public:
  // value nullopt removes the variable for the scope.
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The process's time zone (TZ) for one scope; the C library's local-time
// conversions follow it from construction and return to the old zone after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace testsupport
