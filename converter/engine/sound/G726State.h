#pragma once
// The ITU-T G.726 ADPCM decoder for one stream: the adaptive predictor and
// quantiser state, and the decoding of one code at 16, 24, 32 or 40 kbit/s
// into a 16-bit linear sample. Bit packing is left to the callers.
#include <cstdint>

namespace trelvix {

class G726State {
 public:
  // bitsPerCode 2, 3, 4 or 5 (rate / 8000); other values leave it unset.
  bool Init(int bitsPerCode);
  int BitsPerCode() const { return bitsPerCode_; }
  // Decodes the lowest BitsPerCode() bits of code.
  int16_t Decode(uint32_t code);

 private:
  int StepSize() const;
  void Update(int y, int wi, int fi, int dq, int sr, int dqsez);

  int bitsPerCode_ = 0;
  int32_t yl_ = 0;     // slow quantiser scale factor
  int16_t yu_ = 0;     // fast quantiser scale factor
  int16_t dms_ = 0;    // short-term average of F[I]
  int16_t dml_ = 0;    // long-term average of F[I]
  int16_t ap_ = 0;     // speed control
  int16_t a_[2]{};     // pole coefficients
  int16_t b_[6]{};     // zero coefficients
  int16_t pk_[2]{};    // signs of previous partial reconstructions
  int16_t dq_[6]{};    // quantised differences, floating format
  int16_t sr_[2]{};    // reconstructed signal, floating format
  int16_t td_ = 0;     // tone detect
};

}  // namespace trelvix
