// The hidden frame window: it shows the main window at start, stays hidden
// itself, and lets the main window go when that was closed.
#include "converter/ui/FrameWindow.h"
#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

TEST(FrameWindowTest, ShowsTheMainWindowAndReleasesItWhenItCloses) {
  Settings settings;
  FrameWindow frame(settings);
  ASSERT_NE(frame.Main(), nullptr);
  EXPECT_FALSE(frame.isVisible());
  EXPECT_EQ(frame.windowTitle(), "trelvix");
  EXPECT_TRUE(frame.Main()->isVisible());
  frame.Main()->findChild<QPushButton*>("close")->click();
  EXPECT_TRUE(SpinUntil([&] { return frame.Main() == nullptr; }, 5000));
}

}  // namespace
}  // namespace uitest
