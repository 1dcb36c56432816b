#include "converter/engine/ConversionEngine.h"

#include <chrono>
#include <thread>

#include "converter/engine/AudioPath.h"
#include "converter/engine/PackedToPlanar.h"
#include "converter/engine/PictureFormat.h"
#include "converter/engine/SideAudioReader.h"

namespace trelvix {

void ConversionEngine::SetJob(BackendKind jobKind, BackendVariant jobVariant, int32_t outputSize,
                              int32_t customWidth, int32_t customHeight) {
  kind = jobKind;
  variant = jobVariant;
  outputMode = outputSize;
  const PictureSize preset = PresetSize(outputSize, customWidth, customHeight);
  outputWidth = preset.width;
  outputHeight = preset.height;
}

void ConversionEngine::ResetIntake(bool convertAudio) {
  framesWritten = 0;
  stopRequested = 0;
  picturesSkipped = 0;
  audioWanted = convertAudio ? 1 : 0;
  pictureWidth_ = pictureHeight_ = pictureType_ = 0;
}

void ConversionEngine::ReleaseJobBuffers() {
  packedBuffer.clear();
  packedBuffer.shrink_to_fit();
}

bool ConversionEngine::HasSideReader() const {
  switch (kind) {
    case kKindDH:
    case kKindHE:
    case kKindJP:
    case kKindTE:
    case kKindTM:
      return true;
    case kKindTK:
      return variant == kVariantT6;
    default:
      return false;
  }
}

void ConversionEngine::Fail(uint16_t code) {
  stopRequested = 1;
  platform::PostMessage(messageWindow, WM_CONVERT_STATUS, 0, code);
}

void ConversionEngine::Pause() const {
  if (config.pauseAfterPictureMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(config.pauseAfterPictureMs));
}

bool ConversionEngine::SetUpVideo(const FrameInfo& info) {
  const int32_t w = info.width;
  const int32_t h = info.height;
  const CompressorInput input = DescribeFrameType(info.frameType, kind);
  // Only planar 4:2:0 pictures can be resampled; the others keep their size.
  PictureSize out = input.planar420 ? OutputSize(outputMode, outputWidth, outputHeight, w, h) : PictureSize{w, h};
  if (info.frameType == frametypes::kPackedYUYV) packedBuffer.assign(size_t(w) * size_t(h) * 2, 0);
  if (!scaler.Setup(w, h, out.width, out.height)) {
    // Pictures then pass unscaled, so the compressor must expect them at
    // their own size.
    out = {w, h};
    scaler.Setup(w, h, w, h);
  }

  vfw::BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = out.width;
  header.biHeight = out.height;
  header.biPlanes = 1;
  header.biBitCount = input.bitCount;
  header.biCompression = input.compression;
  header.biSizeImage = uint32_t(int64_t(out.width) * out.height * input.bitCount / 8);

  const int32_t rate = OutputFrameRate(kind == kKindHB ? indexFrameRate.load() : info.frameRate);
  for (uint32_t handler : config.compressorOrder) {
    if (writer.OpenVideoStream(handler, header, rate)) {
      pictureWidth_ = w;
      pictureHeight_ = h;
      pictureType_ = info.frameType;
      return true;
    }
  }
  Fail(CONVERT_VIDEO_FAILED);
  return false;
}

bool ConversionEngine::MatchesFirstPicture(const FrameInfo& info, int32_t size, const uint8_t* buffer) const {
  if (buffer == nullptr || size <= 0) return false;
  if (writer.VideoOpen() &&
      (info.width != pictureWidth_ || info.height != pictureHeight_ || info.frameType != pictureType_))
    return false;
  const int64_t needed = PictureBytes(info.frameType, info.width, info.height);
  return needed > 0 && int64_t(size) >= needed;
}

void ConversionEngine::ReportProgress() {
  const int32_t counted = ++framesWritten;
  const int32_t total = totalFrames;
  if (total <= 0) return;
  const auto position = uint16_t(int64_t(counted) * 200 / total);
  if (position == lastProgress) return;
  lastProgress = position;
  platform::PostMessage(messageWindow, WM_CONVERT_STATUS, 0, intptr_t(position) * 65536 + CONVERT_PROGRESS);
}

void ConversionEngine::OnDecodedFrame(uint8_t* buffer, int32_t size, FrameInfo* info) {
  if (stopRequested) return;
  if (info == nullptr) return;

  if (!IsPicture(*info)) {
    if (audioPath != nullptr && !audioPath->OnSoundBlock(*this, buffer, size, *info)) Fail(CONVERT_AUDIO_FAILED);
    return;
  }

  // The side reader follows every picture the library delivers, written or not.
  const bool sideKind = HasSideReader();
  if (kind == kKindTM && framesWritten == 0) {
    framesWritten = 1;  // the first picture of these recordings is never written
    return;
  }
  if (sideKind && sideReader != nullptr) sideReader->SkipPicture();

  if (!writer.VideoOpen() && DescribeFrameType(info->frameType, kind).bitCount == 0) {
    Fail(CONVERT_VIDEO_FAILED);  // no compressor takes an unknown picture type
    return;
  }
  if (MatchesFirstPicture(*info, size, buffer)) {
    if (!writer.VideoOpen() && !SetUpVideo(*info)) return;
    const uint8_t* picture = buffer;
    if (info->frameType == frametypes::kPackedYUYV) {
      const size_t lumaBytes = size_t(info->width) * size_t(info->height);
      uint8_t* planes = packedBuffer.data();
      uint8_t* vPlane = planes + lumaBytes;
      uint8_t* uPlane = vPlane + size_t(info->width / 2) * size_t(info->height / 2);
      PackedToPlanar(planes, uPlane, vPlane, buffer, info->width, info->height, info->width);
      picture = planes;
    }
    writer.WriteVideoFrame(scaler.Scale(picture));
  } else {
    ++picturesSkipped;
  }

  if (sideKind && audioPath != nullptr && !audioPath->WriteSideSound(*this)) {
    Fail(CONVERT_AUDIO_FAILED);
    return;
  }
  ReportProgress();
  Pause();
}

ConversionEngine& ProcessEngine() {
  static ConversionEngine engine;
  return engine;
}

void OnDecodedFrame(int32_t, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  ProcessEngine().OnDecodedFrame(buffer, size, info);
}

}  // namespace trelvix
