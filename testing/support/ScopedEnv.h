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

}  // namespace testsupport
