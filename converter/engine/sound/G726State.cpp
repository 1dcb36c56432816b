/*
 * Decodes G.726 ADPCM one code at a time in the standard's fixed-point arithmetic. Decode predicts
 * the sample from six past quantised differences and two past reconstructed samples, then adds the
 * difference rebuilt from the code's table log and StepSize. Update then adapts the scale factors,
 * coefficients and histories. The histories use ToFloat's 4-bit exponent, 6-bit mantissa form.
 */
#include "converter/engine/sound/G726State.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace trelvix {

namespace {

// Quantiser, scale-factor and speed-control tables of the standard, by rate.
struct RateTables {
  const int16_t* dqln;  // log of the quantised difference, by code
  const int32_t* wi;    // scale factor multipliers
  const int16_t* fi;    // transition speed
};

constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
constexpr int32_t kWi16[4] = {-704, 14048, 14048, -704};
constexpr int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};

constexpr int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int32_t kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr int16_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int32_t kWi32[16] = {-384, 576, 1312, 2048, 3584, 6336, 11360, 35904,
                               35904, 11360, 6336, 3584, 2048, 1312, 576, -384};
constexpr int16_t kFi32[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00,
                               0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};

constexpr int16_t kDqln40[32] = {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429,
                                 459,   488, 514, 539, 566, 566, 539, 514, 488, 459, 429,
                                 395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int32_t kWi40[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728,  7008,
                               8960,  11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960,  7008,
                               5728,  4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                               0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                               0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

const RateTables& TablesFor(int bitsPerCode) {
  static const RateTables kTables[4] = {
      {kDqln16, kWi16, kFi16}, {kDqln24, kWi24, kFi24}, {kDqln32, kWi32, kFi32}, {kDqln40, kWi40, kFi40}};
  // Indexes 0 to 3 stand for 2 to 5 bits per code; callers pass only values Init accepted.
  return kTables[bitsPerCode - 2];
}

// Number of binary digits of value (0 for 0): the exponent of the
// standard's floating format.
int Exponent(int value) { return std::min(int(std::bit_width(unsigned(value))), 15); }

// Product of a predictor coefficient and a floating-format value (FMULT).
int FloatMultiply(int an, int srn) {
  const int magnitude = an > 0 ? an : ((-an) & 0x1FFF);
  const int exponent = Exponent(magnitude) - 6;
  const int mantissa = magnitude == 0 ? 32 : exponent >= 0 ? magnitude >> exponent : magnitude << -exponent;
  const int productExponent = exponent + ((srn >> 6) & 0xF) - 13;
  const int productMantissa = (mantissa * (srn & 0x3F) + 0x30) >> 4;
  const int product =
      productExponent >= 0 ? ((productMantissa << productExponent) & 0x7FFF) : productMantissa >> -productExponent;
  return (an ^ srn) < 0 ? -product : product;
}

// Quantised difference from its log and the scale factor (ADDA, ANTILOG).
int Reconstruct(bool negative, int dqln, int y) {
  const int dql = dqln + (y >> 2);
  if (dql < 0) return negative ? -0x8000 : 0;
  const int exponent = (dql >> 7) & 15;
  const int mantissa = 128 + (dql & 127);
  // Example: log 135 with y 544 gives dql 271, exponent 2, mantissa 143 and dq (143 << 7) >> 12 =
  // 4.
  const int dq = (mantissa << 7) >> (14 - exponent);
  // A negative result is the magnitude less 0x8000, so its low 15 bits keep the magnitude while
  // the value is below zero.
  return negative ? dq - 0x8000 : dq;
}

// A signed magnitude in the standard's 4-bit exponent, 6-bit mantissa form.
int16_t ToFloat(int magnitude, bool negative) {
  if (magnitude == 0) return negative ? int16_t(0xFC20) : int16_t(0x20);
  const int exponent = Exponent(magnitude);
  // Example: 5 has exponent 3 and gives (3 << 6) + (320 >> 3) = 232.
  const int value = (exponent << 6) + ((magnitude << 6) >> exponent);
  return int16_t(negative ? value - 0x400 : value);
}

}  // namespace

bool G726State::Init(int bitsPerCode) {
  if (bitsPerCode < 2 || bitsPerCode > 5) {
    bitsPerCode_ = 0;
    return false;
  }
  *this = G726State{};
  bitsPerCode_ = bitsPerCode;
  // yl_ is kept scaled by 64: 34816 is 544, the smallest fast scale factor, times 64.
  yl_ = 34816;
  yu_ = 544;
  // 32 is how ToFloat writes zero, so both histories start silent.
  for (auto& value : dq_) value = 32;
  sr_[0] = sr_[1] = 32;
  return true;
}

int G726State::StepSize() const {
  if (ap_ >= 256) return yu_;
  int y = yl_ >> 6;
  const int difference = yu_ - y;
  const int weight = ap_ >> 2;
  // Mixes the slow and fast factors by ap_/256; example yl_ 34816, yu_ 600, ap_ 128 gives 544 +
  // (56 * 32 >> 6) = 572.
  if (difference > 0)
    y += (difference * weight) >> 6;
  else if (difference < 0)
    y += (difference * weight + 0x3F) >> 6;
  return y;
}

int16_t G726State::Decode(uint32_t code) {
  if (bitsPerCode_ == 0) return 0;
  const RateTables& tables = TablesFor(bitsPerCode_);
  // Higher bits of code are ignored; the top bit of the kept code is the sign.
  const uint32_t index = code & ((1u << bitsPerCode_) - 1);
  const bool negative = (index >> (bitsPerCode_ - 1)) != 0;

  int zeroPart = 0;
  for (int i = 0; i < 6; ++i) zeroPart += FloatMultiply(b_[i] >> 2, dq_[i]);
  const int polePart = FloatMultiply(a_[1] >> 2, sr_[1]) + FloatMultiply(a_[0] >> 2, sr_[0]);
  const int sez = zeroPart >> 1;
  const int se = (zeroPart + polePart) >> 1;
  const int y = StepSize();
  const int dq = Reconstruct(negative, tables.dqln[index], y);
  // dq carries its sign as Reconstruct encodes it; the masked magnitude is subtracted from the
  // estimate.
  const int sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
  const int dqsez = sr - se + sez;
  Update(y, tables.wi[index], tables.fi[index], dq, sr, dqsez);
  return int16_t(sr * 4);
}

void G726State::Update(int y, int wi, int fi, int dq, int sr, int dqsez) {
  const int pk0 = dqsez < 0 ? 1 : 0;
  const int magnitude = dq & 0x7FFF;

  // Transition detector.
  const int ylInteger = yl_ >> 15;
  const int ylFraction = (yl_ >> 10) & 0x1F;
  // The threshold is built from the slow scale factor, with yl_ >> 15 as a shift and five fraction
  // bits as mantissa; it is capped when that integer exceeds 9.
  const int threshold1 = (32 + ylFraction) << ylInteger;
  const int threshold2 = ylInteger > 9 ? 31 << 10 : threshold1;
  // Three quarters of the threshold; exceeding it while the tone flag is set marks a transition.
  const int dqThreshold = (threshold2 + (threshold2 >> 1)) >> 1;
  const bool transition = td_ != 0 && magnitude > dqThreshold;

  // Quantiser scale factor adaptation.
  int yu = y + ((wi - y) >> 5);
  // yu_ moves a thirty-second of the way toward the code's multiplier and stays within 544 to
  // 5120.
  if (yu < 544) yu = 544;
  if (yu > 5120) yu = 5120;
  yu_ = int16_t(yu);
  // yl_ keeps 63/64 of itself plus yu, so it settles at 64 times yu_.
  yl_ += yu + ((-yl_) >> 6);

  int a2p = 0;
  if (transition) {
    a_[0] = a_[1] = 0;
    for (auto& value : b_) value = 0;
  } else {
    const int pks1 = pk0 ^ pk_[0];
    a2p = a_[1] - (a_[1] >> 7);
    if (dqsez != 0) {
      const int fa1 = pks1 ? a_[0] : -a_[0];
      if (fa1 < -8191)
        a2p -= 0x100;
      else if (fa1 > 8191)
        a2p += 0xFF;
      else
        a2p += fa1 >> 5;
      // Opposite signs of dqsez two codes apart move a2 down by 0x80, and equal signs move it up,
      // each limited to plus or minus 12288.
      if (pk0 ^ pk_[1]) {
        if (a2p <= -12160)
          a2p = -12288;
        else if (a2p >= 12416)
          a2p = 12288;
        else
          a2p -= 0x80;
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p += 0x80;
      }
    }
    a_[1] = int16_t(a2p);

    int a1 = a_[0] - (a_[0] >> 8);
    if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
    const int a1Limit = 15360 - a2p;
    if (a1 < -a1Limit) a1 = -a1Limit;
    if (a1 > a1Limit) a1 = a1Limit;
    a_[0] = int16_t(a1);

    for (int i = 0; i < 6; ++i) {
      // Zero coefficients leak by 1/256, or by 1/512 at 5 bits per code, then step 128 toward
      // agreement of the signs of the new and stored differences.
      int bi = b_[i] - (b_[i] >> (bitsPerCode_ == 5 ? 9 : 8));
      if (magnitude != 0) bi += (dq ^ dq_[i]) >= 0 ? 128 : -128;
      b_[i] = int16_t(bi);
    }
  }

  for (int i = 5; i > 0; --i) dq_[i] = dq_[i - 1];
  dq_[0] = ToFloat(magnitude, dq < 0);

  sr_[1] = sr_[0];
  // Values of -32768 and below are stored as negative zero.
  if (sr > -32768)
    sr_[0] = ToFloat(std::abs(sr), sr < 0);
  else
    sr_[0] = int16_t(0xFC20);

  pk_[1] = pk_[0];
  pk_[0] = int16_t(pk0);

  // Tone detection is set when a_[1] has fallen below -11776 without a transition.
  td_ = !transition && a2p < -11776 ? 1 : 0;

  dms_ = int16_t(dms_ + ((fi - dms_) >> 5));
  dml_ = int16_t(dml_ + (((fi << 2) - dml_) >> 7));

  // A transition forces full speed so StepSize uses only yu_. Otherwise ap_ rises toward 0x200 on
  // small steps, tones or differing averages, and else decays toward 0.
  if (transition)
    ap_ = 256;
  else if (y < 1536 || td_ == 1 || std::abs((dms_ << 2) - dml_) >= (dml_ >> 3))
    ap_ = int16_t(ap_ + ((0x200 - ap_) >> 4));
  else
    ap_ = int16_t(ap_ + ((-ap_) >> 4));
}

}  // namespace trelvix
