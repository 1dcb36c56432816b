// The maker's AVI converter binding over a double of TKL_AVIConvert.dll: its position doubled into the runner's progress, the end message from 50 on, entries that are missing or fail.
#include "converter/streams/VendorAviConverter.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "testing/support/ScopedEnv.h"

namespace trelvix {
namespace {

using namespace std::chrono_literals;
// The id the converter is told to post to the window at the end of a conversion; the tests only
// need it to differ from the status message.
constexpr uint32_t kEndMessage = 1453;

// Records every message that is posted or sent, under a mutex, and wakes any waiter on each
// arrival.
class MessageRecorder : public platform::MessageSink {
 public:
  void Post(const platform::Message& m) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(m);
    arrived_.notify_all();
  }
  // Nothing queued is ever removed, so the recorder keeps every message that reaches it.
  void RemoveQueued(uint32_t) override {}
  // A sent message is recorded just like a posted one and always answers 0.
  intptr_t Send(const platform::Message& m) override {
    Post(m);
    return 0;
  }
  // Waits (up to 30 s) for a message that `match` accepts.
  bool Await(const std::function<bool(const platform::Message&)>& match) {
    std::unique_lock lock(mutex_);
    // The predicate scans every message kept so far, so a match that arrived before Await was
    // called is also found; the result is false after 30 s without a match.
    return arrived_.wait_for(lock, 30s, [&] {
      for (const auto& m : messages_)
        if (match(m)) return true;
      return false;
    });
  }
  // Hands over the messages and empties the list, so later Await and Take calls see only what
  // arrives afterwards.
  std::vector<platform::Message> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<platform::Message> messages_;
};

// The position sits above bit 16 of lParam with 7 in the low bits: position 20 gives 20 << 16 | 7
// = 1310727.
bool IsProgress(const platform::Message& m, int position) {
  return m.id == VendorAviConverter::kStatusMessage && m.lParam == (intptr_t(position) << 16 | 7);
}

class VendorConverter : public ::testing::Test {
 protected:
  // The order matters: Load opens the fake through the library path, and dlopen with RTLD_NOLOAD
  // succeeds only if that copy is already loaded, so setPosition drives the same instance that the
  // converter calls. Position 0 is set so each test starts from 0 whatever an earlier test left
  // behind.
  void SetUp() override {
    window = platform::RegisterWindow(recorder);
    ASSERT_TRUE(converter.Load()) << converter.Problem();
    fake = dlopen(FAKE_TKL_DIR "/libTKL_AVIConvert.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);
    setPosition = reinterpret_cast<void (*)(int32_t)>(dlsym(fake, "FakeTkl_SetPosition"));
    setPosition(0);
  }
  void TearDown() override {
    converter.Unload();
    platform::UnregisterWindow(window);
    // This balances the RTLD_NOLOAD dlopen, which raised the library's reference count.
    if (fake) dlclose(fake);
  }

  // Declared first, so the variable is set before SetUp runs Load and is restored only after every
  // other member has been destroyed.
  testsupport::ScopedEnv path{"TRELVIX_LIBRARY_PATH", std::string(FAKE_TKL_DIR)};
  std::shared_ptr<MessageRecorder> recorder = std::make_shared<MessageRecorder>();
  platform::WindowHandle window = nullptr;
  VendorAviConverter converter;
  void* fake = nullptr;
  void (*setPosition)(int32_t) = nullptr;
};

TEST_F(VendorConverter, PositionIsDoubledIntoTheRunnersProgressAndFrom50OnTheEndIsPosted) {
  EXPECT_EQ(converter.Problem(), "");
  ASSERT_TRUE(converter.Open());
  ASSERT_TRUE(converter.SetEndMessage(window, kEndMessage));
  ASSERT_TRUE(converter.SetSpeed(4));
  ASSERT_TRUE(converter.Start("/in.trk", "/out.avi"));
  // Position 10 must come through as progress 20.
  setPosition(10);
  ASSERT_TRUE(recorder->Await([](const platform::Message& m) { return IsProgress(m, 20); }));
  // No end message may appear while the position is below 50.
  for (const platform::Message& m : recorder->Take()) EXPECT_NE(m.id, kEndMessage) << "before the end";
  setPosition(50);
  ASSERT_TRUE(recorder->Await([](const platform::Message& m) { return m.id == kEndMessage; }));
  const std::vector<platform::Message> messages = recorder->Take();
  bool progressAt100 = false;
  // The end at 50 must come with progress 100 among the messages taken.
  for (const platform::Message& m : messages) progressAt100 = progressAt100 || IsProgress(m, 100);
  EXPECT_TRUE(progressAt100);
  // Until the conversion is closed the end is posted again; after, nothing more.
  ASSERT_TRUE(recorder->Await([](const platform::Message& m) { return m.id == kEndMessage; }));
  EXPECT_TRUE(converter.Stop());
  EXPECT_TRUE(converter.Close());
  // The first wait lets messages already on their way arrive so that Take can discard them; the
  // next 50 ms must then bring nothing at all.
  std::this_thread::sleep_for(20ms);
  recorder->Take();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(VendorConverter, ANegativeHandleOrResultIsAFailure) {
  auto setOpen = reinterpret_cast<void (*)(int32_t)>(dlsym(fake, "FakeTkl_SetOpenResult"));
  // The fake answers -1 for any handle other than 3, so after a failed Open every later call fails
  // as well.
  setOpen(-2);
  EXPECT_FALSE(converter.Open());
  EXPECT_FALSE(converter.SetEndMessage(window, kEndMessage));
  EXPECT_FALSE(converter.Start("/in.trk", "/out.avi"));
  // With handle 3 restored, Open succeeds again.
  setOpen(3);
  EXPECT_TRUE(converter.Open());
}

TEST(VendorConverterEntries, WithoutEntriesEveryOperationFailsWithoutACall) {
  testsupport::ScopedEnv path("TRELVIX_LIBRARY_PATH", std::string(FAKE_TKL_EMPTY_DIR));
  VendorAviConverter converter;
  ASSERT_TRUE(converter.Load());
  // Load still succeeds without entries, but Problem names the first entry that is missing, in its
  // decorated form.
  EXPECT_EQ(converter.Problem(), "libTKL_AVIConvert.so at " FAKE_TKL_EMPTY_DIR
                                 "/libTKL_AVIConvert.so cannot be used: it has no entry _TKL_AVIConvertOpen@0");
  EXPECT_FALSE(converter.Open());
  EXPECT_FALSE(converter.SetEndMessage(nullptr, kEndMessage));
  EXPECT_FALSE(converter.SetSpeed(7));
  EXPECT_FALSE(converter.Start("/in.trk", "/out.avi"));
  EXPECT_FALSE(converter.Stop());
  // Close reports success even though no entry exists to be called.
  EXPECT_TRUE(converter.Close());
  void* fake = dlopen(FAKE_TKL_EMPTY_DIR "/libTKL_AVIConvert.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(fake, nullptr);
  // FakeTkl_Calls must still read 0.
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(dlsym(fake, "FakeTkl_Calls"))(), 0);
  dlclose(fake);
}

TEST(VendorConverterEntries, AMissingLibraryIsNamed) {
  testsupport::ScopedEnv path("TRELVIX_LIBRARY_PATH", std::string("/nonexistent"));
  VendorAviConverter converter;
  EXPECT_FALSE(converter.Load());
  // Both the DLL name and the file that could not be loaded must appear in the message.
  EXPECT_NE(converter.Problem().find("cannot load TKL_AVIConvert.dll: libTKL_AVIConvert.so cannot be loaded"),
            std::string::npos)
      << converter.Problem();
}

}  // namespace
}  // namespace trelvix
