// Sets up the one QApplication every test of this folder shares.
#include "tests/ui/UiFixture.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new uitest::QtEnvironment);
}
