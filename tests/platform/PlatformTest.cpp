// The platform layer: message loop, window registry, events and module names.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/Window.h"

using namespace platform;
using namespace std::chrono_literals;

// The ids are posted out of numeric order, so matching the post order shows that delivery is first
// in, first out and not sorted by id.
TEST(MessageLoop, PostedMessagesArriveInOrder) {
  std::vector<uint32_t> seen;
  MessageLoop loop([&](const Message& m) {
    seen.push_back(m.id);
    return 0;
  });
  for (uint32_t id : {5u, 3u, 9u, 1u}) ASSERT_TRUE(PostMessage(loop.Window(), id, 0, 0));
  // RunUntil stops when the predicate holds or after one second, so a lost message fails the check
  // below instead of hanging the test.
  loop.RunUntil([&] { return seen.size() == 4; }, 1s);
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 3, 9, 1}));
}

TEST(MessageLoop, RemoveQueuedDropsOnlyThatNumber) {
  MessageLoop loop;
  PostMessage(loop.Window(), 1453, 0, 0);
  PostMessage(loop.Window(), 1447, 7, 0);
  PostMessage(loop.Window(), 1453, 1, 0);
  // Both 1453 messages go, including the one posted after 1447; the wParam of 7 proves that the
  // survivor is the middle message.
  RemoveQueuedMessages(loop.Window(), 1453);
  auto m = loop.GetMessage(100ms);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 1447u);
  EXPECT_EQ(m->wParam, 7u);
  EXPECT_FALSE(loop.GetMessage(10ms));
}

TEST(MessageLoop, SendIsHandledBeforeItReturns) {
  // The handler doubles wParam, so 21 comes back as 42 only if SendMessage returns the handler's
  // result.
  MessageLoop loop([](const Message& m) { return intptr_t(m.wParam * 2); });
  EXPECT_EQ(SendMessage(loop.Window(), 1, 21, 0), 42);
}

TEST(WindowRegistry, GarbageAndStaleHandlesAreNotWindows) {
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(IsWindow(reinterpret_cast<WindowHandle>(0xdeadbeef)));
  WindowHandle stale;
  {
    MessageLoop loop;
    stale = loop.Window();
    EXPECT_TRUE(IsWindow(stale));
  }
  // Once the loop is destroyed, its handle is stale, and every call given that handle refuses it.
  EXPECT_FALSE(IsWindow(stale));
  EXPECT_FALSE(PostMessage(stale, 1, 0, 0));
  EXPECT_EQ(WindowSurface(stale), nullptr);
}

TEST(Events, WaitAnyTakesFirstSignalledInOrder) {
  AutoResetEvent quit, pause, play;
  // Play is set before pause, yet pause's index comes first: the list order decides, not the order
  // of Set.
  play.Set();
  pause.Set();
  EXPECT_EQ(WaitAny({&quit, &pause, &play}, 0), 1);  // pause comes before play
  EXPECT_EQ(WaitAny({&quit, &pause, &play}, 0), 2);  // auto-reset: pause was consumed
  EXPECT_EQ(WaitAny({&quit, &pause, &play}, 0), kWaitTimeout);
}

TEST(Events, WaitWakesOnSetFromAnotherThread) {
  AutoResetEvent a, b;
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    b.Set();
  });
  EXPECT_EQ(WaitAny({&a, &b}, kInfinite), 1);
  t.join();
  // The wake-up consumed b, so nothing is signalled and the short wait times out.
  EXPECT_EQ(WaitAny({&a, &b}, 10), kWaitTimeout);
}

TEST(Modules, DllNamesMapToSharedObjects) {
  EXPECT_EQ(ModuleFileName("PlayCtrl.dll"), "libPlayCtrl.so");
  // The extension matches whatever its case, and the base name keeps its own case.
  EXPECT_EQ(ModuleFileName("HIE_MP4Play.DLL"), "libHIE_MP4Play.so");
  EXPECT_EQ(LoadModule("NoSuchLibrary.dll"), nullptr);
  // A name that climbs out through ".." loads nothing.
  EXPECT_EQ(LoadModule("../escape.dll"), nullptr);
}
