// EEoStreamSlots: the 16 process-wide stream slots of EEoPlaySdk.dll, taken and freed by bindings on several threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "player/decoders/EEoPlaySdkBinding.h"
#include "player/decoders/EEoStreamSlots.h"
#include "tools/samplegen/VideoEncoder.h"

namespace {

using quorbel::EEoPlaySdkBinding;
using quorbel::EEoStreamSlots;

// RTLD_NOLOAD only reports a library already in the process and never loads one; dlclose then
// drops the reference that this dlopen just added, so the check itself does not keep the library
// loaded.
bool StandInLoaded() {
  void* handle = dlopen(STANDIN_LIBRARY_DIR "/libEEoPlaySdk.so", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

TEST(EEoStreamSlots, SixteenSlotsThenRefusalAndTheLibraryGoesWithTheLast) {
  // No binding from an earlier test may still hold the library, or the load-with-the-first-binding
  // checks below would prove nothing.
  ASSERT_FALSE(StandInLoaded());
  std::vector<std::unique_ptr<EEoPlaySdkBinding>> bindings;
  for (int32_t i = 0; i < EEoStreamSlots::kSlots; ++i) {
    bindings.push_back(std::make_unique<EEoPlaySdkBinding>());
    // Slots are handed out lowest first, so the i-th binding gets slot i.
    EXPECT_EQ(bindings.back()->Slot(), i);
    EXPECT_TRUE(bindings.back()->OpenDecoder(107, 176, 144, nullptr, 0)) << i;
  }
  EXPECT_TRUE(StandInLoaded());
  EXPECT_EQ(EEoStreamSlots::TakenCount(), 16);

  // With all kSlots taken, a binding still constructs but holds kNoSlot, and it then neither opens
  // nor decodes.
  EEoPlaySdkBinding seventeenth;
  EXPECT_EQ(seventeenth.Slot(), EEoStreamSlots::kNoSlot);
  EXPECT_FALSE(seventeenth.OpenDecoder(107, 176, 144, nullptr, 0));
  int32_t size = -1, width = -1, height = -1, layout = -1;
  const uint8_t frame[8] = {0, 0, 1, 0xB6};
  EXPECT_EQ(seventeenth.DecodeFrame(frame, sizeof frame, size, width, height, layout), nullptr);

  // A freed slot is the lowest free one and goes to the next binding.
  bindings[5].reset();
  EXPECT_EQ(EEoStreamSlots::TakenCount(), 15);
  bindings[5] = std::make_unique<EEoPlaySdkBinding>();
  EXPECT_EQ(bindings[5]->Slot(), 5);

  // Destroying the last binding frees the last slot, and the library is unloaded with it.
  bindings.clear();
  EXPECT_EQ(EEoStreamSlots::TakenCount(), 0);
  EXPECT_FALSE(StandInLoaded());

  // Loaded again for the next binding.
  EEoPlaySdkBinding again;
  EXPECT_EQ(again.Slot(), 0);
  EXPECT_TRUE(StandInLoaded());
  EXPECT_TRUE(again.OpenDecoder(107, 176, 144, nullptr, 0));
}

TEST(EEoStreamSlots, BindingsOnSeveralThreadsAtOnce) {
  samplegen::EncodeOptions o;
  o.codec = samplegen::Codec::MPEG4;
  o.width = 176;
  o.height = 144;
  o.frames = 6;
  o.gop = 3;
  const samplegen::EncodedVideo video = samplegen::EncodeVideo(o);
  ASSERT_TRUE(video.error.empty());

  constexpr int kThreads = 8, kRounds = 3;
  std::atomic<int> pictures{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        // Two bindings per thread: 16 at most at once.
        EEoPlaySdkBinding a, b;
        for (EEoPlaySdkBinding* binding : {&a, &b}) {
          if (!binding->OpenDecoder(107, 176, 144, nullptr, 0)) {
            refused.fetch_add(1);
            continue;
          }
          for (const samplegen::EncodedFrame& f : video.frames) {
            int32_t size = 0, width = 0, height = 0, layout = 0;
            if (binding->DecodeFrame(f.data.data(), int32_t(f.data.size()), size, width, height, layout))
              pictures.fetch_add(1);
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
  // Every frame of every opened binding must give a picture: 8 threads x 3 rounds x 2 bindings x 6
  // frames = 288.
  EXPECT_EQ(pictures.load(), kThreads * kRounds * 2 * int(video.frames.size()));
  EXPECT_EQ(EEoStreamSlots::TakenCount(), 0);
  // After all threads join, the slots are empty again and the library must have gone with the last
  // binding.
  EXPECT_FALSE(StandInLoaded());
}
