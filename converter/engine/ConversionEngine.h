#pragma once
// The state of the conversion in progress, shared by the runner (user
// interface thread) and the frame intake (the playback library's thread),
// and the frame intake itself: OnDecodedFrame sets up the output on the first
// picture, then scales, compresses and writes every picture and reports
// progress to the runner's window.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/backends/DecodeCallback.h"
#include "converter/backends/KindPolicy.h"
#include "converter/engine/AviWriter.h"
#include "converter/engine/OutputSize.h"
#include "converter/engine/PictureFormat.h"
#include "converter/engine/PictureScaler.h"
#include "platform/ByteOrder.h"
#include "platform/Window.h"

namespace trelvix {

class AudioPath;
class SideAudioReader;

// Posted to the job's message window: wParam 0, lParam low 16 bits a code,
// for CONVERT_PROGRESS the high 16 bits the position 0..200.
constexpr uint32_t WM_CONVERT_STATUS = 1447;
constexpr uint16_t CONVERT_PROGRESS = 7;
constexpr uint16_t CONVERT_VIDEO_FAILED = 8;
constexpr uint16_t CONVERT_AUDIO_FAILED = 9;

struct EngineConfig {
  // Compressor handlers tried in order for the first picture; the first that
  // opens serves the whole job.
  std::vector<uint32_t> compressorOrder{bytes::FourCC("MP42"), bytes::FourCC("XVID"), bytes::FourCC("DIV3"),
                                        bytes::FourCC("dx50")};
  // Compressed sound formats (WAVE format tags) tried in order for the first
  // sound: MPEG Layer-3, Microsoft ADPCM, IMA ADPCM; the sound's own format
  // follows when none opens.
  std::vector<uint16_t> soundTargetTags{85, 2, 17};
};

// What the runner fixes for a job before the library plays.
struct IntakeSetup {
  KindPolicy policy;  // what the intake does differently for the job's kind
  int32_t outputSize = outputsize::kOriginal;
  int32_t customWidth = 0;  // for outputsize::kCustom
  int32_t customHeight = 0;
  bool convertAudio = true;
  bool audioAmplify = false;    // "Audio Amplify"
  int32_t amplifyFactor = 50;   // "Amplify Factor", see AudioAmplifier
  // Rest after each picture, bounding how fast a library that plays without
  // limit calls back when nothing else does. 0: no rest.
  int32_t pauseAfterPictureMs = 0;
  platform::WindowHandle messageWindow = nullptr;  // receives WM_CONVERT_STATUS
};

// What closing a job's AVI file found.
struct OutputResult {
  bool wasOpen = false;      // a file was open
  bool hasPictures = false;  // its video stream holds at least one picture
  bool completed = true;     // every write, the closing ones included, succeeded
};

class ConversionEngine {
 public:
  ConversionEngine() = default;
  ConversionEngine(const ConversionEngine&) = delete;
  ConversionEngine& operator=(const ConversionEngine&) = delete;

  // --- Runner side (the thread that drives the back end) -------------------
  // Fixes the job's set-up and clears the per-job intake state (counters,
  // stop flag, first picture, frame total).
  void BeginJob(const IntakeSetup& setup);
  // Opens the job's AVI file; false (errno set) when it cannot be created.
  // createNew: only a file that does not exist yet (errno EEXIST).
  bool OpenOutput(const std::string& path, bool createNew = false);
  // Closes the AVI file and frees what the intake allocated for the job.
  OutputResult CloseOutput();
  // The intake returns at once from now on, until the next BeginJob.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_.load(); }
  // Whether the job's library plays (set by the runner, read by anyone).
  void SetConverting(bool converting) { converting_ = converting; }
  bool Converting() const { return converting_.load(); }
  // Frame total for progress; 0: unknown, no progress is posted.
  void SetFrameTotal(int32_t total) { totalFrames_ = total; }
  int32_t FrameTotal() const { return totalFrames_.load(); }
  // Frames per second from the library's index (kinds whose policy says
  // frameRateFromIndex take it as the output rate).
  void SetIndexFrameRate(int32_t rate) { indexFrameRate_ = rate; }
  // Frames and duration of the library's index (0: unknown); they give the
  // output rate of pictures whose rate is below one a second.
  void SetIndexTiming(int32_t frames, int32_t durationMs) {
    indexTiming_ = uint64_t(uint32_t(frames)) << 32 | uint32_t(durationMs);
  }
  // Where sound goes; null: sound is ignored. The side reader (not owned)
  // serves the kinds whose policy has a side audio reader.
  void SetAudio(AudioPath* audioPath, SideAudioReader* sideReader);
  EngineConfig& Config() { return config_; }

  // --- Status (any thread) --------------------------------------------------
  int32_t FramesWritten() const { return framesWritten_.load(); }  // pictures counted for progress
  // Pictures not written because their frame type differs from the job's
  // first picture, their size differs and cannot be scaled to the output, or
  // their buffer was shorter than the picture.
  int32_t PicturesSkipped() const { return picturesSkipped_.load(); }
  uint16_t LastProgress() const { return lastProgress_; }  // kept across jobs
  // The job's first picture as the video stream was set up for it.
  int32_t PictureWidth() const { return pictureWidth_; }
  int32_t PictureHeight() const { return pictureHeight_; }
  int32_t PictureType() const { return pictureType_; }
  // The AVI file (the audio path writes its sound there).
  AviWriter& Output() { return writer_; }
  // Whether the job writes sound (its convertAudio).
  bool AudioWanted() const { return setup_.convertAudio; }
  const IntakeSetup& Setup() const { return setup_; }
  // The job's side audio reader, or null.
  SideAudioReader* SideReader() const { return sideReader_; }

  // --- Intake (the library's or the intake thread) ------------------------
  // The frame intake for one decoded picture or sound block.
  void OnDecodedFrame(uint8_t* buffer, int32_t size, FrameInfo* info);

 private:
  // Opens the video stream for the first picture; false when no compressor
  // took it (the job has been failed).
  bool SetUpVideo(const FrameInfo& info);
  // The buffer holds the whole picture, of the job's frame type once set up.
  bool Acceptable(const FrameInfo& info, int32_t size, const uint8_t* buffer) const;
  // Points the scaler at this picture's size (pictures whose size changed
  // mid-recording are scaled to the output size); false when it cannot.
  bool FollowPictureSize(int32_t width, int32_t height);
  // The planar copy of a packed Y U Y V picture.
  const uint8_t* UnpackYuyv(const uint8_t* buffer, int32_t width, int32_t height);
  void Fail(uint16_t code);
  void ReportProgress();
  void Pause() const;

  IntakeSetup setup_;
  int32_t outputWidth_ = 0;  // the preset or custom size of setup_.outputSize
  int32_t outputHeight_ = 0;
  std::atomic<bool> converting_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<int32_t> framesWritten_{0};
  std::atomic<int32_t> totalFrames_{0};
  std::atomic<int32_t> indexFrameRate_{0};
  std::atomic<uint64_t> indexTiming_{0};  // frames << 32 | duration in ms, set and read as one
  std::atomic<int32_t> picturesSkipped_{0};
  uint16_t lastProgress_ = 0;
  std::vector<uint8_t> packedBuffer_;  // planar copy of packed Y U Y V pictures
  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;
  int32_t pictureType_ = 0;
  PictureSize videoSize_;  // of the job's video stream
  bool scalable_ = false;  // the job's pictures are planar 4:2:0 and can be resampled

  AviWriter writer_;
  PictureScaler scaler_;
  SideAudioReader* sideReader_ = nullptr;
  AudioPath* audioPath_ = nullptr;
  EngineConfig config_;
};

// The process-wide engine the plain callback below serves.
ConversionEngine& ProcessEngine();

// The decode callback every back end ends in (DecodeCallback form); only
// buffer, size and info are used.
void OnDecodedFrame(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t reserved1,
                    int32_t reserved2);

}  // namespace trelvix
