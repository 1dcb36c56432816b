#include "converter/engine/AviAudioPath.h"

#include <algorithm>
#include <cstring>

#include "converter/engine/ConversionEngine.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "platform/ByteOrder.h"

namespace trelvix {

using vfw::WAVEFORMATEX;

namespace {

constexpr int32_t kDefaultPcm16Rate = 16000;
// Above this a frame-rate word is no sample rate (and would overflow the byte rate).
constexpr int32_t kMaxSampleRate = 384000;

WAVEFORMATEX MonoPcm(int32_t rate, int32_t bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = vfw::WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = uint32_t(rate);
  f.wBitsPerSample = uint16_t(bits);
  f.nBlockAlign = uint16_t(bits * f.nChannels / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

}  // namespace

WAVEFORMATEX SoundBlockFormat(int32_t frameType, int32_t rateWord, bool rateInFrameRate) {
  switch (frameType) {
    case soundtypes::kPcm8At8000:
      return MonoPcm(8000, 8);
    case soundtypes::kPcm16At8000:
    case soundtypes::kPcm16At8000b:
      return MonoPcm(8000, 16);
    case soundtypes::kPcm16: {
      const bool given = rateInFrameRate && rateWord > 0 && rateWord <= kMaxSampleRate;
      return MonoPcm(given ? rateWord : kDefaultPcm16Rate, 16);
    }
    default:
      return MonoPcm(0, 0);
  }
}

bool AviAudioPath::OpenConverted(ConversionEngine& engine, const WAVEFORMATEX* source) {
  AviWriter& output = engine.Output();
  for (uint16_t tag : engine.Config().soundTargetTags)
    if (output.OpenAudioStream(tag, source)) return true;
  return output.OpenAudioStream(source->wFormatTag, source);
}

void AviAudioPath::SetLevel(ConversionEngine& engine, uint16_t tag, int32_t bits, bool amplifiable) {
  const IntakeSetup& setup = engine.Setup();
  amplifier_.SetLevel(setup.amplifyFactor, bits);
  // Only PCM samples of the width the amplifier was set for are amplified; a
  // refused level keeps the last one, whose width may not be this sound's.
  amplify_ = setup.audioAmplify && amplifiable && tag == vfw::WAVE_FORMAT_PCM && amplifier_.Bits() == bits;
}

bool AviAudioPath::OnSoundBlock(ConversionEngine& engine, uint8_t* buffer, int32_t size, FrameInfo& info) {
  if (!engine.AudioWanted()) return true;
  const KindPolicy& policy = engine.Setup().policy;
  if (policy.soundAlwaysType100) info.frameType = soundtypes::kPcm16At8000;
  AviWriter& output = engine.Output();
  if (!output.AudioOpen()) {
    const WAVEFORMATEX format = SoundBlockFormat(info.frameType, info.frameRate, policy.soundRateInFrameRate);
    const bool opened = OpenConverted(engine, &format);
    SetLevel(engine, format.wFormatTag, format.wBitsPerSample, true);
    if (!opened) return false;
  }
  if (buffer == nullptr || size <= 0) return true;

  uint8_t* block = buffer;
  int32_t bytes = size;
  if (policy.soundBlockBytes > 0 && size != policy.soundBlockBytes) {
    // The fixed block size, never read past what the library gave: a
    // shorter block is completed with silence.
    bytes = policy.soundBlockBytes;
    scratch_.assign(size_t(bytes), 0);
    std::memcpy(scratch_.data(), buffer, size_t(std::min(size, bytes)));
    block = scratch_.data();
  }
  if (amplify_) amplifier_.Apply(block, bytes);
  output.WriteAudio(block, bytes);
  return true;
}

bool AviAudioPath::OpenSideStream(ConversionEngine& engine, SideAudioReader& reader, const KindPolicy& policy) {
  const uint8_t* record = nullptr;
  int32_t recordSize = 0;
  if (!reader.GetFormat(record, recordSize) || record == nullptr || recordSize < int32_t(sizeof(WAVEFORMATEX)))
    return false;
  const uint16_t tag = bytes::U16LE(record);
  const int32_t bits = bytes::U16LE(record + 14);
  bool opened = false;
  if (policy.sideSoundAsIs) {
    opened = engine.Output().OpenAudioStreamDirect(record, recordSize);
  } else {
    // The WAVEFORMATEX and as many of its extra bytes as the record holds.
    const int32_t extra = std::min<int32_t>(bytes::U16LE(record + 16), recordSize - int32_t(sizeof(WAVEFORMATEX)));
    format_.assign(record, record + sizeof(WAVEFORMATEX) + size_t(extra));
    bytes::PutU16LE(format_.data() + 16, uint16_t(extra));
    opened = OpenConverted(engine, reinterpret_cast<const WAVEFORMATEX*>(format_.data()));
  }
  SetLevel(engine, tag, bits, !policy.sideSoundAsIs);
  return opened;
}

bool AviAudioPath::WriteSideSound(ConversionEngine& engine) {
  SideAudioReader* reader = engine.SideReader();
  if (reader == nullptr) return true;
  const KindPolicy& policy = engine.Setup().policy;
  const bool wanted = engine.AudioWanted();
  // One sound record per picture, or everything up to the next picture,
  // read even when not written so that the reader stays in step.
  if (!wanted && !policy.sideSoundUntilPicture) return true;
  AviWriter& output = engine.Output();
  while (reader->HasSound()) {
    if (wanted && !output.AudioOpen() && !OpenSideStream(engine, *reader, policy)) return false;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!reader->ReadSound(data, size)) break;
    if (wanted && data != nullptr && size > 0) {
      if (amplify_) {
        scratch_.assign(data, data + size);
        amplifier_.Apply(scratch_.data(), size);
        data = scratch_.data();
      }
      output.WriteAudio(data, size);
    }
    if (!policy.sideSoundUntilPicture) break;
  }
  return true;
}

}  // namespace trelvix
