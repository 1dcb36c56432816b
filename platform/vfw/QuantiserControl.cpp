/*
 * Choose turns quality into the finest allowed quantiser and, given a byte budget, derives a
 * coarser one from the size x quantiser estimate that Record left for the same frame type.
 */
#include "platform/vfw/QuantiserControl.h"

#include <algorithm>
#include <cmath>

namespace vfw {

namespace {
constexpr int kMaxStep = 4;
}

int QuantiserControl::FromQuality(uint32_t quality) {
  if (quality > 10000) quality = 10000;
  // Adding 5000 rounds to the nearest step: quality 9000 gives (29000 + 5000) / 10000 = 3, so
  // quantiser 5.
  return kMin + int((29 * (10000 - quality) + 5000) / 10000);
}

void QuantiserControl::Reset() { key_ = delta_ = TypeState{}; }

int QuantiserControl::Choose(uint32_t quality, bool key, uint64_t budget) {
  int floor = FromQuality(quality);
  TypeState& t = key ? key_ : delta_;
  if (budget == 0 || t.complexity <= 0) return floor;
  if (key) budget *= kKeyFrameBudgets;
  int q = int(std::ceil(t.complexity / double(budget)));
  if (t.last > 0) q = std::clamp(q, t.last - kMaxStep, t.last + kMaxStep);
  // The floor clamp comes last, so the quality floor outranks the four-step limit.
  return std::clamp(q, floor, kMax);
}

void QuantiserControl::Record(bool key, int quantiser, uint64_t bytes) {
  TypeState& t = key ? key_ : delta_;
  t.complexity = double(bytes) * quantiser;
  t.last = quantiser;
}

}  // namespace vfw
