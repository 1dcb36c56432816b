// The GUI's window in the platform registry: messages posted from other
// threads reach the handler on the Qt thread in order, queued messages of
// one number can be dropped, and messages wait while a hold is in place.
#include <QThread>
#include <thread>

#include "converter/ui/MessageWindow.h"
#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

struct Received {
  std::vector<uint32_t> ids;
  std::vector<bool> onQtThread;
};

TEST(MessageWindowTest, PostsFromAnotherThreadArriveInOrderOnTheQtThread) {
  Received got;
  MessageWindow window([&](const platform::Message& m) -> intptr_t {
    got.ids.push_back(m.id);
    got.onQtThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    return 0;
  });
  std::thread poster([&] {
    for (uint32_t id = 1; id <= 50; ++id) EXPECT_TRUE(platform::PostMessage(window.Handle(), id, 0, 0));
  });
  poster.join();
  ASSERT_TRUE(SpinUntil([&] { return got.ids.size() == 50; }, 10000));
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(got.ids[i], i + 1);
  for (bool onQt : got.onQtThread) EXPECT_TRUE(onQt);
}

TEST(MessageWindowTest, RemoveQueuedDropsOnlyThatNumber) {
  std::vector<uint32_t> ids;
  MessageWindow window([&](const platform::Message& m) -> intptr_t {
    ids.push_back(m.id);
    return 0;
  });
  for (uint32_t id : {1453u, 7u, 1453u, 8u}) platform::PostMessage(window.Handle(), id, 0, 0);
  platform::RemoveQueuedMessages(window.Handle(), 1453);
  SpinUntil([] { return false; }, 200);
  EXPECT_EQ(ids, (std::vector<uint32_t>{7, 8}));
}

TEST(MessageWindowTest, MessagesWaitWhileAHoldIsInPlaceAndAHandlerNeverRunsInsideAnother) {
  std::vector<uint32_t> ids;
  int depth = 0, deepest = 0;
  MessageWindow* self = nullptr;
  MessageWindow window([&](const platform::Message& m) -> intptr_t {
    deepest = std::max(deepest, ++depth);
    ids.push_back(m.id);
    // A handler that posts and then runs the event loop, as a modal box does.
    if (m.id == 1) {
      platform::PostMessage(self->Handle(), 3, 0, 0);
      SpinUntil([] { return false; }, 100);
    }
    --depth;
    return 0;
  });
  self = &window;
  {
    MessageWindow::Hold hold(window);
    platform::PostMessage(window.Handle(), 1, 0, 0);
    platform::PostMessage(window.Handle(), 2, 0, 0);
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(ids.empty());
  }
  SpinUntil([&] { return ids.size() == 3; }, 5000);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(deepest, 1);
}

TEST(MessageWindowTest, AWindowThatIsGoneTakesNoMoreMessages) {
  platform::WindowHandle handle = nullptr;
  {
    MessageWindow window([](const platform::Message&) -> intptr_t { return 0; });
    handle = window.Handle();
    platform::PostMessage(handle, 1, 0, 0);
  }
  EXPECT_FALSE(platform::IsWindow(handle));
  EXPECT_FALSE(platform::PostMessage(handle, 1, 0, 0));
  SpinUntil([] { return false; }, 50);  // the dropped wake-up harms nothing
}

}  // namespace
}  // namespace uitest
