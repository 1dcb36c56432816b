#pragma once
// Where the frame intake hands sound: sound blocks delivered by the playback
// library, and the side reader's sound after each written picture.
#include <cstdint>

#include "converter/backends/DecodeCallback.h"

namespace trelvix {

class ConversionEngine;

class AudioPath {
 public:
  virtual ~AudioPath() = default;
  // A call of the decode callback that is not a picture. False when the
  // sound stream could not be created; the intake then fails the job.
  virtual bool OnSoundBlock(ConversionEngine& engine, uint8_t* buffer, int32_t size, FrameInfo& info) = 0;
  // After a picture was written, for the kinds read by a side reader. False
  // when the sound stream could not be created.
  virtual bool WriteSideSound(ConversionEngine& engine) = 0;
};

}  // namespace trelvix
