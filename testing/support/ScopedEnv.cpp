/*
 * Sets or removes environment variables for one scope. ScopedEnv saves the old value before
 * changing the variable, and its destructor restores that value or removes the variable if there
 * was none. ScopedTimeZone applies this to TZ and calls tzset after each change, so the C
 * library's local-time functions follow the change.
 */
#include "testing/support/ScopedEnv.h"

#include <stdlib.h>
#include <time.h>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // The value is copied before setenv or unsetenv can change the storage getenv pointed into.
  if (const char* old = getenv(name)) old_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  // tzset must follow the change, or the local-time functions keep the old zone.
  env_.emplace("TZ", tz);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // reset runs the ScopedEnv destructor, restoring TZ before tzset reads it again; the reverse
  // order would reload the test zone.
  env_.reset();
  tzset();
}

}  // namespace testsupport
