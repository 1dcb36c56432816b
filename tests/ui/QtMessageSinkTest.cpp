// Posts from a thread that is still running while the Qt thread handles them (a library's playback thread).
#include <QThread>
#include <atomic>
#include <thread>

#include "converter/ui/MessageWindow.h"
#include "tests/ui/UiFixture.h"

namespace uitest {
namespace {

// Nothing but the sink orders the poster's work before the handler's: the
// poster is joined only afterwards, so ThreadSanitizer checks that hand-over.
TEST(QtMessageSinkTest, PostsFromARunningThreadReachTheHandlerInOrderOnTheQtThread) {
  constexpr uint32_t kCount = 20;
  std::vector<uint32_t> ids;
  bool allOnQtThread = true;
  MessageWindow window([&](const platform::Message& m) -> intptr_t {
    ids.push_back(m.id);
    allOnQtThread = allOnQtThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    return 0;
  });
  std::atomic<bool> handled{false};
  std::thread poster([&] {
    for (uint32_t id = 1; id <= kCount; ++id) platform::PostMessage(window.Handle(), id, 0, 0);
    while (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const bool arrived = SpinUntil([&] { return ids.size() == kCount; }, 20000);
  handled = true;
  poster.join();
  ASSERT_TRUE(arrived) << ids.size();
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(ids[i], i + 1);
  EXPECT_TRUE(allOnQtThread);
}

}  // namespace
}  // namespace uitest
