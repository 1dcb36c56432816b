#pragma once
// A home folder of its own for one test: HOME points at a fresh folder, and
// the XDG configuration and documents variables are unset, so the defaults
// below HOME apply. All restored at the end.
#include <string>

#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"

namespace testsupport {

struct FakeHome {
  TempDir dir{"trelvix-home"};
  ScopedEnv home{"HOME", dir.Path()};
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv documents{"XDG_DOCUMENTS_DIR", std::nullopt};
  // Writes the user's folder list that xdg-user-dirs keeps.
  void UserDirs(const std::string& text) const { dir.Write(".config/user-dirs.dirs", text); }
};

}  // namespace testsupport
