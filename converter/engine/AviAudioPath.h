#pragma once
// The audio path: writes the job's sound into its AVI file, from the sound
// blocks the playback library delivers and from the side reader after each
// picture. The first sound opens the sound stream, compressed with the first
// target tag the sound services take or else as it comes, and fixes the
// amplifier's level; a job whose sound stream cannot be created fails.
#include <cstdint>
#include <vector>

#include "converter/engine/AudioAmplifier.h"
#include "converter/engine/AudioPath.h"
#include "platform/vfw/MsAcm.h"

namespace trelvix {

class SideAudioReader;
struct KindPolicy;

// Sound frame types of the decode callback.
namespace soundtypes {
constexpr int32_t kPcm8At8000 = 99;
constexpr int32_t kPcm16At8000 = 100;
constexpr int32_t kPcm16At8000b = 1538;
constexpr int32_t kPcm16 = 101;  // 16000 Hz, or the rate in the frame-rate word where the kind says so
}  // namespace soundtypes

// The mono PCM format of a sound block of frameType. rateWord: the
// frame-rate word, taken as the rate of type 101 when rateInFrameRate and it
// is a plausible rate. Other types give rate 0 and 0 bits, which no sound
// stream takes.
vfw::WAVEFORMATEX SoundBlockFormat(int32_t frameType, int32_t rateWord, bool rateInFrameRate);

class AviAudioPath : public AudioPath {
 public:
  bool OnSoundBlock(ConversionEngine& engine, uint8_t* buffer, int32_t size, FrameInfo& info) override;
  bool WriteSideSound(ConversionEngine& engine) override;

 private:
  // Opens the sound stream for `source` (a WAVEFORMATEX and its extra
  // bytes): the engine's target tags in order, then the source's own tag.
  bool OpenConverted(ConversionEngine& engine, const vfw::WAVEFORMATEX* source);
  // Fixes the amplifier for the stream's source format.
  void SetLevel(ConversionEngine& engine, uint16_t tag, int32_t bits, bool amplifiable);
  // Opens the sound stream for the reader's format record.
  bool OpenSideStream(ConversionEngine& engine, SideAudioReader& reader, const KindPolicy& policy);

  AudioAmplifier amplifier_;
  bool amplify_ = false;          // the job's sound is amplified (set when its stream opens)
  std::vector<uint8_t> scratch_;  // blocks padded to their fixed size, or amplified copies
  std::vector<uint8_t> format_;   // the side reader's format as handed to the sound stream
};

}  // namespace trelvix
