#pragma once
// The state of the conversion in progress, shared by the runner (user
// interface thread) and the frame intake (the playback library's thread),
// and the frame intake itself: OnDecodedFrame sets up the output on the first
// picture, then scales, compresses and writes every picture and reports
// progress to the runner's window.
#include <atomic>
#include <cstdint>
#include <vector>

#include "converter/engine/AviWriter.h"
#include "converter/backends/BackendKind.h"
#include "converter/backends/DecodeCallback.h"
#include "converter/engine/PictureScaler.h"
#include "platform/ByteOrder.h"
#include "platform/Window.h"

namespace trelvix {

class AudioPath;
class SideAudioReader;

// Posted to the engine's messageWindow: wParam 0, lParam low 16 bits a code,
// for CONVERT_PROGRESS the high 16 bits the position 0..200.
constexpr uint32_t WM_CONVERT_STATUS = 1447;
constexpr uint16_t CONVERT_PROGRESS = 7;
constexpr uint16_t CONVERT_VIDEO_FAILED = 8;
constexpr uint16_t CONVERT_AUDIO_FAILED = 9;

struct EngineConfig {
  // Pause after each picture, bounding how fast a library that plays without
  // limit can call back. 0: no pause.
  int32_t pauseAfterPictureMs = 3;
  // Compressor handlers tried in order for the first picture; the first that
  // opens serves the whole job.
  std::vector<uint32_t> compressorOrder{bytes::FourCC("MP42"), bytes::FourCC("XVID"), bytes::FourCC("DIV3"),
                                        bytes::FourCC("dx50")};
};

class ConversionEngine {
 public:
  ConversionEngine() = default;
  ConversionEngine(const ConversionEngine&) = delete;
  ConversionEngine& operator=(const ConversionEngine&) = delete;

  // --- Job state -----------------------------------------------------------
  BackendKind kind = 0;  // 0 when idle
  BackendVariant variant = 0;
  BackendKind previousKind = 0;
  int32_t outputMode = 0;  // the job's outputSize
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  platform::WindowHandle messageWindow = nullptr;
  std::atomic<int32_t> converting{0};
  std::atomic<int32_t> stopRequested{0};  // set: the intake returns at once
  std::atomic<int32_t> framesWritten{0};  // pictures counted for progress
  std::atomic<int32_t> totalFrames{0};
  uint16_t lastProgress = 0;  // last position posted; kept across jobs
  std::atomic<int32_t> indexReady{0};
  std::atomic<int32_t> indexFrameRate{0};
  std::atomic<int32_t> audioWanted{0};
  std::vector<uint8_t> packedBuffer;  // planar copy of packed Y U Y V pictures
  // Pictures not written because they did not match the job's first picture
  // or their buffer was shorter than the picture.
  std::atomic<int32_t> picturesSkipped{0};

  AviWriter writer;
  PictureScaler scaler;
  SideAudioReader* sideReader = nullptr;  // not owned; set for the kinds that have one
  AudioPath* audioPath = nullptr;         // not owned; null: sound is ignored
  EngineConfig config;

  // Job set-up steps the runner takes before the library plays: the kind,
  // the output size choice (outputSize 0..10 with the custom size for 2).
  void SetJob(BackendKind jobKind, BackendVariant jobVariant, int32_t outputSize, int32_t customWidth,
              int32_t customHeight);
  // Clears the per-job intake state (counters, stop flag, first picture).
  void ResetIntake(bool convertAudio);
  // Frees what the intake allocated for the job (packedBuffer).
  void ReleaseJobBuffers();

  // The frame intake for one decoded picture or sound block.
  void OnDecodedFrame(uint8_t* buffer, int32_t size, FrameInfo* info);

  // The job's first picture as the video stream was set up for it.
  int32_t PictureWidth() const { return pictureWidth_; }
  int32_t PictureHeight() const { return pictureHeight_; }
  int32_t PictureType() const { return pictureType_; }

 private:
  bool HasSideReader() const;
  // Opens the video stream for the first picture; false when no compressor
  // took it (the job has been failed).
  bool SetUpVideo(const FrameInfo& info);
  bool MatchesFirstPicture(const FrameInfo& info, int32_t size, const uint8_t* buffer) const;
  void Fail(uint16_t code);
  void ReportProgress();
  void Pause() const;

  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;
  int32_t pictureType_ = 0;
};

// The process-wide engine the plain callback below serves.
ConversionEngine& ProcessEngine();

// The decode callback every back end ends in (DecodeCallback form); only
// buffer, size and info are used.
void OnDecodedFrame(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t reserved1,
                    int32_t reserved2);

}  // namespace trelvix
