#pragma once
// The runner: takes the jobs of the conversion list one after another, binds
// the playback library of each, opens the recording and the AVI file, lets
// the library play into the frame intake and reacts to the messages that
// come back on its window (progress and failures from the intake, end of
// file from the library, start-next from itself).
//
// Everything here runs on the thread that owns the message window; the
// library's threads reach the runner only through posted messages and the
// plain fields of the process engine.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "converter/engine/ConversionEngine.h"
#include "converter/engine/ConversionJob.h"
#include "converter/engine/IntakeThread.h"
#include "converter/engine/Notifier.h"
#include "platform/Window.h"

namespace trelvix {

// Private messages of the runner's window (WM_CONVERT_STATUS comes with the
// engine).
inline constexpr uint32_t WM_FILE_END = 1453;    // from the playback library; wParam as it sends it
inline constexpr uint32_t WM_START_NEXT = 1454;  // posted by the runner
// Asks the window that owns the runner to close (single-file mode at its end,
// an automatic batch run with "Exit On Complete").
inline constexpr uint32_t WM_CLOSE = 0x0010;

// The settings the runner reads when it starts and ends a job.
struct RunnerOptions {
  int onDestinationExist = 1;  // 1 overwrites; any other value skips the job
  int deleteSource = 0;        // delete the source after a job ends Done
  int modifyDestinationFileTime = 0;
  int convertSpeed = 0;  // the maker's AVI converter only
  int framePause = 3;    // ms of rest after each picture (engine)
  bool batchMode = false;  // automatic batch run: no notice before the maker's converter
  bool exitOnComplete = false;  // batch run: close the window when the list is done
  // How long a job start waits for the library's index; the library is then
  // asked for the frame total again and the job goes on.
  std::chrono::milliseconds indexWait{20000};
  // A library that answers Play with 0 may still be starting its thread; it
  // is taken as playing when it delivers or moves within this time.
  std::chrono::milliseconds playConfirmWait{2000};
  // Hand the library's pictures to the intake on a converter thread (see
  // IntakeThread), so that decoding and compression overlap; false: the
  // intake runs on the library's thread.
  bool intakeThread = true;
};

class ConversionRunner {
 public:
  // `backend` is the engine's playback back end (port 0); the runner drives
  // the process engine, the one the decode callback OnDecodedFrame serves.
  ConversionRunner(PlayerBackend& backend, Notifier& notifier);
  ~ConversionRunner();  // ends a job that still converts
  ConversionRunner(const ConversionRunner&) = delete;
  ConversionRunner& operator=(const ConversionRunner&) = delete;

  // The window that receives the messages above and WM_CONVERT_STATUS, and
  // the window handed to the library as its video window (the main dialog's
  // hidden button; the same window in headless modes).
  void SetWindows(platform::WindowHandle messageWindow, platform::WindowHandle videoWindow);

  RunnerOptions& Options() { return options_; }
  // The rows of the conversion list; change them only while nothing converts.
  std::vector<ConversionJob>& Jobs() { return jobs_; }
  const std::vector<ConversionJob>& Jobs() const { return jobs_; }

  bool Converting() const;
  size_t CurrentIndex() const { return currentIndex_; }

  // Routes a message of the runner's window; false for other messages.
  bool HandleMessage(const platform::Message& message);

  // --- List mode ----------------------------------------------------------
  void StartAll();
  void StartNext();
  // Binds, opens and starts one job; its status is Converting on success,
  // Failed (with job.failure) otherwise.
  void StartJob(ConversionJob& job);
  // Ends the job in progress: stops the player, closes the AVI file, copies
  // the file times when so set. True when the AVI file holds pictures and
  // was completed; otherwise FinishFailure() says why.
  bool FinishJob();
  const std::string& FinishFailure() const { return finishFailure_; }
  // Asks (text 57) and stops the job when the answer is Yes.
  void ConfirmAndStop();
  void StopCurrent();
  void OnConvertStatus(intptr_t lParam);
  void OnFileEnd(uintptr_t wParam);
  // Ends the converting job as Failed with `reason` and goes on as after a
  // failure of the intake (for a caller that finds the library stalled).
  void AbandonCurrent(const std::string& reason);
  // Frame total and frame rate once the library's index is complete.
  void OnIndexReady();
  bool DestinationAllowed(ConversionJob& job);
  // Deletes the source of a row that ended Done when "Delete Source" is set.
  void DeleteSourceIfSet(size_t index);
  void SetJobStatus(size_t index, int32_t status);

  // --- Single-file mode -----------------------------------------------------
  // Converts one job with the output size Auto and no message boxes; posts
  // WM_CLOSE to the message window when it did not start or has ended.
  void RunCommandLineJob(ConversionJob job);

  // The library's index-complete callback (port, user value); the user value
  // names the job start it belongs to.
  static void IndexCompleteCallback(int32_t port, int32_t user);

 private:
  bool IndexArrived() const;
  void WaitForIndex();
  bool ConfirmPlaying(float positionBefore);
  void FailStart(ConversionJob& job, int text, const std::string& reason);
  void MarkFailed(size_t index, const std::string& reason);
  void EndWithFailure(std::string reason);
  void ListExhausted();
  void DrainIntake();
  void ShowBox(int text, int caption, MessageStyle style, const std::string& detail);
  ConversionJob* CurrentJob();

  PlayerBackend& backend_;
  Notifier& notifier_;
  ConversionEngine& engine_;
  RunnerOptions options_;
  std::unique_ptr<IntakeThread> intake_;  // made at the first job that uses it
  std::vector<ConversionJob> jobs_;
  platform::WindowHandle messageWindow_ = nullptr;
  platform::WindowHandle videoWindow_ = nullptr;

  size_t currentIndex_ = 0;
  size_t jobCount_ = 0;
  bool singleFile_ = false;
  int32_t indexGeneration_ = 0;
  std::chrono::steady_clock::time_point lastNextStart_{};
  std::chrono::steady_clock::time_point lastClose_{};
  // What the last FinishJob found of the AVI file.
  bool outputPictures_ = false;
  bool outputCompleted_ = true;
  std::string finishFailure_;
};

}  // namespace trelvix
