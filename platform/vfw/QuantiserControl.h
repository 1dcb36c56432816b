#pragma once
// Chooses the quantiser of each frame of an MPEG-4 family encoder.
//
// Quality 0..10000 maps linearly onto the quantiser range:
//   q = 2 + round(29 * (10000 - quality) / 10000)
// (10000 -> 2, 9000 -> 5, 7500 -> 9, 5000 -> 17, 0 -> 31). That quantiser is
// the finest used. When a frame has a byte budget (the frame size the caller
// passes to ICCompress, else the data rate of ICM_COMPRESS_FRAMES_INFO, and
// at most the state's rate target: kbit/s x 125 / frames per second), the
// quantiser is raised as far as needed to meet it: each frame type (key or
// not) keeps an estimate of size x quantiser from its last frame, and the next
// quantiser is that estimate / budget, within 2..31, at most 4 steps from the
// last one of the type. Key frames may take four budgets: a key frame forced
// into one delta frame's size would be a visible blur every key interval,
// and the caller's running slack pays the excess back.
#include <cstdint>

namespace vfw {

class QuantiserControl {
 public:
  static constexpr int kMin = 2;
  static constexpr int kMax = 31;
  static constexpr uint64_t kKeyFrameBudgets = 4;

  static int FromQuality(uint32_t quality);

  void Reset();
  // budget 0: no budget.
  int Choose(uint32_t quality, bool key, uint64_t budget);
  void Record(bool key, int quantiser, uint64_t bytes);

 private:
  struct TypeState {
    double complexity = 0;  // bytes x quantiser of the last frame
    int last = 0;
  };
  TypeState key_, delta_;
};

}  // namespace vfw
