/*
 * Runs the frame intake of one conversion job on the playback library's thread. The runner
 * prepares it with BeginJob, OpenOutput, SetAudio and the setters before the library plays, and
 * calls CloseOutput afterwards. Each decoded frame enters OnDecodedFrame. Sound blocks go to the
 * AudioPath. Pictures are checked by Acceptable, and the first one opens the video stream through
 * SetUpVideo. Each picture is then matched to the scaler by FollowPictureSize, unpacked when it is
 * packed Y U Y V, scaled and written. Side-reader sound, progress and an optional pause follow.
 * Fail sets the stop flag and posts a code, after which every call returns at once.
 */
#include "converter/engine/ConversionEngine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "converter/engine/AudioPath.h"
#include "converter/engine/PackedToPlanar.h"
#include "converter/engine/PictureFormat.h"
#include "converter/engine/sound/SideAudioReader.h"

namespace trelvix {

void ConversionEngine::BeginJob(const IntakeSetup& setup) {
  setup_ = setup;
  // The preset or custom size is resolved once per job; SetUpVideo passes it to OutputSize.
  const PictureSize preset = PresetSize(setup.outputSize, setup.customWidth, setup.customHeight);
  outputWidth_ = preset.width;
  outputHeight_ = preset.height;
  framesWritten_ = 0;
  stopRequested_ = false;
  picturesSkipped_ = 0;
  // The frame total and index timing are cleared here, so the runner must set them after BeginJob.
  totalFrames_ = 0;
  indexTiming_ = 0;
  pictureWidth_ = pictureHeight_ = pictureType_ = 0;
  videoSize_ = {};
  scalable_ = false;
}

bool ConversionEngine::OpenOutput(const std::string& path, bool createNew) { return writer_.Open(path, createNew); }

OutputResult ConversionEngine::CloseOutput() {
  OutputResult result;
  result.wasOpen = writer_.IsOpen();
  // Read before Close, which resets the video index to 0.
  result.hasPictures = writer_.VideoOpen() && writer_.VideoIndex() > 0;
  result.completed = writer_.Close();
  packedBuffer_.clear();
  // shrink_to_fit frees the unpack buffer's memory between jobs, not only its contents.
  packedBuffer_.shrink_to_fit();
  return result;
}

void ConversionEngine::SetAudio(AudioPath* audioPath, SideAudioReader* sideReader) {
  audioPath_ = audioPath;
  sideReader_ = sideReader;
}

void ConversionEngine::Fail(uint16_t code) {
  stopRequested_ = true;
  // The lParam is the bare code: the high 16 bits, used for progress, are zero.
  platform::PostMessage(setup_.messageWindow, WM_CONVERT_STATUS, 0, code);
}

void ConversionEngine::Pause() const {
  if (setup_.pauseAfterPictureMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(setup_.pauseAfterPictureMs));
}

bool ConversionEngine::SetUpVideo(const FrameInfo& info) {
  const int32_t w = info.width;
  const int32_t h = info.height;
  const CompressorInput input = DescribeFrameType(info.frameType, setup_.policy.type3IsYV12);
  // Only planar 4:2:0 pictures can be resampled; the others keep their size.
  PictureSize out = input.planar420
                        ? EvenSize(OutputSize(setup_.outputSize, outputWidth_, outputHeight_, w, h))
                        : PictureSize{w, h};
  // Three attempts are made in turn: the requested output size, then the picture's own size made
  // even, then its exact size with the result unchecked.
  if (!scaler_.Setup(w, h, out.width, out.height)) {
    // Resampling is out of reach: the pictures keep their size, made even.
    out = EvenSize({w, h});
    if (!scaler_.Setup(w, h, out.width, out.height)) {
      out = {w, h};
      scaler_.Setup(w, h, w, h);
    }
  }

  vfw::BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = out.width;
  header.biHeight = out.height;
  header.biPlanes = 1;
  header.biBitCount = input.bitCount;
  header.biCompression = input.compression;
  // Computed in 64 bits: for example, 640 x 480 at 12 bits is 460800 bytes.
  header.biSizeImage = uint32_t(int64_t(out.width) * out.height * input.bitCount / 8);

  const uint64_t timing = indexTiming_;
  // The timing is read once, so the frame count (high 32 bits) and duration in ms (low 32 bits)
  // come from the same SetIndexTiming call.
  const FrameRate rate = setup_.policy.frameRateFromIndex
                             ? FrameRate{uint32_t(OutputFrameRate(indexFrameRate_.load())), 1}
                             : OutputFrameRate(info.frameRate, int32_t(timing >> 32), int32_t(uint32_t(timing)));
  // The first picture's size, type and scalability are recorded only when a handler opens.
  // Acceptable and FollowPictureSize judge every later picture against them.
  for (uint32_t handler : config_.compressorOrder) {
    if (writer_.OpenVideoStream(handler, header, rate)) {
      pictureWidth_ = w;
      pictureHeight_ = h;
      pictureType_ = info.frameType;
      videoSize_ = out;
      scalable_ = input.planar420;
      return true;
    }
  }
  // Reached when no handler opens, including when the list is empty.
  Fail(CONVERT_VIDEO_FAILED);
  return false;
}

bool ConversionEngine::Acceptable(const FrameInfo& info, int32_t size, const uint8_t* buffer) const {
  if (buffer == nullptr || size <= 0) return false;
  if (writer_.VideoOpen() && info.frameType != pictureType_) return false;
  const int64_t needed = PictureBytes(info.frameType, info.width, info.height);
  // A type that PictureBytes cannot size gives 0 and is refused.
  return needed > 0 && int64_t(size) >= needed;
}

bool ConversionEngine::FollowPictureSize(int32_t width, int32_t height) {
  if (width == scaler_.SourceWidth() && height == scaler_.SourceHeight()) return true;
  // Only planar 4:2:0 pictures can be resampled, so any other type with a new size is refused.
  if (!scalable_) return false;
  if (scaler_.Setup(width, height, videoSize_.width, videoSize_.height)) return true;
  // Back to the first picture's set-up, which is known to work, so that a
  // picture of the refused size is never passed on unscaled.
  scaler_.Setup(pictureWidth_, pictureHeight_, videoSize_.width, videoSize_.height);
  return false;
}

const uint8_t* ConversionEngine::UnpackYuyv(const uint8_t* buffer, int32_t width, int32_t height) {
  const size_t lumaBytes = size_t(width) * size_t(height);
  // Chroma planes round up: a 5 x 3 picture takes 15 luma bytes plus two planes of 3 x 2 = 6
  // bytes, 27 bytes in all.
  const size_t chromaBytes = size_t((width + 1) / 2) * size_t((height + 1) / 2);
  if (packedBuffer_.size() < lumaBytes + 2 * chromaBytes) packedBuffer_.resize(lumaBytes + 2 * chromaBytes);
  uint8_t* planes = packedBuffer_.data();
  uint8_t* vPlane = planes + lumaBytes;  // described as "YV12": V before U
  PackedToPlanar(planes, vPlane + chromaBytes, vPlane, buffer, width, height, width);
  return planes;
}

void ConversionEngine::ReportProgress() {
  // Every picture that reaches this point counts, whether written or skipped.
  const int32_t counted = ++framesWritten_;
  const int32_t total = totalFrames_;
  if (total <= 0) return;
  // Some totals are estimates (the DH stream back end's counts bytes): never past the end.
  const auto position = uint16_t(std::min<int64_t>(200, int64_t(counted) * 200 / total));
  // lastProgress_ is not reset by BeginJob, so a new job whose first position equals the last
  // job's final one posts nothing for it.
  if (position == lastProgress_) return;
  lastProgress_ = position;
  // A position of 50 is sent as 50 * 65536 + 7 = 3276807.
  platform::PostMessage(setup_.messageWindow, WM_CONVERT_STATUS, 0,
                        intptr_t(position) * 65536 + CONVERT_PROGRESS);
}

void ConversionEngine::OnDecodedFrame(uint8_t* buffer, int32_t size, FrameInfo* info) {
  if (stopRequested_) return;
  if (info == nullptr) return;

  if (!IsPicture(*info)) {
    if (audioPath_ == nullptr) return;
    // The pause follows a sound block only when the job writes sound.
    if (!audioPath_->OnSoundBlock(*this, buffer, size, *info))
      Fail(CONVERT_AUDIO_FAILED);
    else if (AudioWanted())
      Pause();
    return;
  }

  const KindPolicy& policy = setup_.policy;
  if (policy.dropFirstPicture && framesWritten_ == 0) {
    // Setting the counter makes it non-zero, so only the job's first picture is dropped.
    framesWritten_ = 1;  // counted for progress, never written
    return;
  }
  // The side reader follows every picture the library delivers, written or not.
  if (policy.sideAudioReader && sideReader_ != nullptr) sideReader_->SkipPicture();

  if (!writer_.VideoOpen() && DescribeFrameType(info->frameType, policy.type3IsYV12).bitCount == 0) {
    Fail(CONVERT_VIDEO_FAILED);  // no compressor takes an unknown picture type
    return;
  }
  const bool acceptable = Acceptable(*info, size, buffer);
  // When SetUpVideo fails it has already failed the job, so the side sound and progress are
  // skipped.
  if (acceptable && !writer_.VideoOpen() && !SetUpVideo(*info)) return;
  if (acceptable && FollowPictureSize(info->width, info->height)) {
    const uint8_t* picture =
        info->frameType == frametypes::kPackedYUYV ? UnpackYuyv(buffer, info->width, info->height) : buffer;
    writer_.WriteVideoFrame(scaler_.Scale(picture));
  } else {
    // Skipped pictures still get side sound and progress below.
    ++picturesSkipped_;
  }

  if (policy.sideAudioReader && audioPath_ != nullptr && !audioPath_->WriteSideSound(*this)) {
    Fail(CONVERT_AUDIO_FAILED);
    return;
  }
  ReportProgress();
  Pause();
}

ConversionEngine& ProcessEngine() {
  // Built on the first call, and shared by every job of the process.
  static ConversionEngine engine;
  return engine;
}

void OnDecodedFrame(int32_t, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  ProcessEngine().OnDecodedFrame(buffer, size, info);
}

}  // namespace trelvix
