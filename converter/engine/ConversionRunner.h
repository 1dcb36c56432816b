#pragma once
// The runner converts one job at a time: it binds the job's playback
// library, opens the recording and the AVI file, lets the library play into
// the frame intake and reacts to the messages that come back on its window
// (progress and failures from the intake, end of file from the library).
// What differs per kind comes from the kind's KindPolicy. The job list
// (JobList) decides which job runs next.
//
// A job writes its AVI file under a hidden temporary name beside its
// destination (see OutputNames.h), created exclusively, and the file takes
// the destination's name only when the job is Done: an existing destination
// stays as it was until then. A failed job removes its file; a stopped one
// keeps what it wrote, completed, as NAME.partial.avi.
//
// Everything here runs on the thread that owns the message window; the
// library's threads reach the runner only through posted messages and the
// plain fields of the process engine.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "converter/backends/PlayerBackend.h"
#include "converter/engine/AviAudioPath.h"
#include "converter/engine/ConversionEngine.h"
#include "converter/engine/ConversionJob.h"
#include "converter/engine/IntakeThread.h"
#include "converter/engine/Notifier.h"
#include "converter/engine/SourceSnapshot.h"
#include "converter/streams/VendorAviConverter.h"
#include "platform/Window.h"

namespace trelvix {

// Private messages of the runner's window (WM_CONVERT_STATUS comes with the
// engine).
inline constexpr uint32_t WM_FILE_END = 1453;    // from the playback library; wParam as it sends it
inline constexpr uint32_t WM_START_NEXT = 1454;  // posted for the job list
// Asks the window that owns the runner to close (single-file mode at its end,
// an automatic batch run with "Exit On Complete").
inline constexpr uint32_t WM_CLOSE = 0x0010;

// The settings the runner reads when it starts and ends a job.
struct RunnerOptions {
  bool modifyDestinationFileTime = false;  // give the output the source's file times
  int convertSpeed = 0;                    // the maker's AVI converter only
  // Rest in ms after each picture; unset: none with the intake thread (its
  // two slots already hold the library back), 3 with the synchronous intake.
  std::optional<int> framePause;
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
  // "Audio Amplify" and its "Amplify Factor" (0..101) for the jobs' sound.
  bool audioAmplify = false;
  int amplifyFactor = 50;

  // The rest after each picture these options give.
  int PauseAfterPicture() const { return framePause.value_or(intakeThread ? 0 : 3); }
};

// How the job list goes on after a job ended.
enum class NextStart {
  Now,     // start the next job at once
  Posted,  // post WM_START_NEXT (the library is released at the next start)
  None,    // start nothing (a repeated end of a library released later)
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
  platform::WindowHandle MessageWindow() const { return messageWindow_; }

  RunnerOptions& Options() { return options_; }
  // Called when a job of a list ended Done or Failed, after its status was
  // set and its file times copied.
  void SetJobEndedHandler(std::function<void(size_t index, NextStart next)> handler);

  bool Converting() const;

  // Routes WM_CONVERT_STATUS and WM_FILE_END; false for other messages.
  bool HandleMessage(const platform::Message& message);

  // Binds, opens and starts `job` (row `index` of its list, for the
  // notifier): Bind -> Open -> await index -> open output -> start intake ->
  // play. True when it converts (status Converting); otherwise the status is
  // Failed with job.failure. The job must outlive the conversion.
  bool StartJob(ConversionJob& job, size_t index);
  // Asks (text 57) and stops the job when the answer is Yes.
  void ConfirmAndStop();
  // Ends the job as Stopped, keeping what was written as the destination's
  // partial file (PartialOutputPath); nothing else is started.
  void StopCurrent();
  // Where the last stopped job's pictures were kept; empty when it had none.
  const std::string& KeptPartialPath() const { return keptPartialPath_; }
  void OnConvertStatus(intptr_t lParam);
  // lParam: the damage report of a library whose policy says it sends one.
  void OnFileEnd(uintptr_t wParam, intptr_t lParam = 0);
  // Ends the converting job as Failed with `reason` and goes on as after a
  // failure of the intake (for a caller that finds the library stalled).
  void AbandonCurrent(const std::string& reason);
  // Frame total and frame rate once the library's index is complete.
  void OnIndexReady();
  // Stores a status in the job and tells the notifier.
  void SetJobStatus(ConversionJob& job, size_t index, int32_t status);

  // --- Single-file mode -----------------------------------------------------
  // Converts `job` with the output size Auto and no message boxes; posts
  // WM_CLOSE to the message window when it did not start or has ended.
  void RunCommandLineJob(ConversionJob& job);

  // The library's index-complete callback (port, user value); the user value
  // names the job start it belongs to.
  static void IndexCompleteCallback(int32_t port, int32_t user);

 private:
  // The steps of StartJob; each false when the job failed to start.
  void Bind(const ConversionJob& job);
  bool Open(ConversionJob& job);
  void AwaitIndex();
  bool OpenOutput(ConversionJob& job);
  void StartIntake();
  // The job's side audio reader, for the kinds whose policy has one.
  void OpenSideReader(const ConversionJob& job);
  void CloseSideReader();
  bool Play(ConversionJob& job);
  void SwitchSound(SoundSwitch sound);
  // Kinds converted by the maker's own AVI converter: it writes the job's
  // file by itself, with no back end, intake or AVI writer of ours.
  bool StartMakerConversion(ConversionJob& job);
  bool FinishMakerConversion();

  bool IndexArrived() const;
  bool ConfirmPlaying(float positionBefore);
  void UndoStart(ConversionJob& job);
  // Ends the job in progress: stops the player, closes the AVI file, copies
  // the file times when so set. True when the AVI file holds pictures and
  // was completed; otherwise finishFailure_ says why.
  bool FinishJob();
  // Opens the job's AVI file under a new temporary name beside its
  // destination, or with `empty` only creates it for another library to
  // write; on false the job failed to start.
  bool CreateWorkingFile(ConversionJob& job, bool empty);
  // Where that file goes once the job ended: Done gives it the destination's
  // name (false, finishFailure_ set, when that fails); Stopped keeps it as
  // the partial file when it holds pictures; every other end removes it.
  // The file times are copied onto the file that stays.
  bool CommitOutput();
  void KeepPartialOutput();
  void DiscardWorkingFile();
  void CopyFileTimesTo(const std::string& path);
  void FailStart(ConversionJob& job, int text, const std::string& reason);
  void MarkFailed(const std::string& reason);
  void EndWithFailure(std::string reason);
  void JobEnded(NextStart next);
  void DrainIntake();
  void ShowBox(int text, int caption, MessageStyle style, const std::string& detail);

  PlayerBackend& backend_;
  Notifier& notifier_;
  ConversionEngine& engine_;
  RunnerOptions options_;
  std::function<void(size_t, NextStart)> jobEnded_;
  std::unique_ptr<IntakeThread> intake_;  // made at the first job that uses it
  AviAudioPath audioPath_;                 // the jobs' sound, into their AVI files
  std::unique_ptr<SideAudioReader> sideReader_;  // of the job in progress, or null
  platform::WindowHandle messageWindow_ = nullptr;
  platform::WindowHandle videoWindow_ = nullptr;

  ConversionJob* job_ = nullptr;  // the job in progress, owned by its list
  size_t index_ = 0;              // its row
  KindPolicy policy_;             // of the job in progress
  KindPolicy previousPolicy_;     // of the last job whose file was opened
  bool singleFile_ = false;
  int32_t indexGeneration_ = 0;
  bool indexReady_ = false;  // the library's index of this job arrived
  int32_t indexFrameTotal_ = 0;
  int32_t indexFrameRate_ = 0;
  int32_t indexDurationMs_ = 0;
  std::chrono::steady_clock::time_point lastNextStart_{};
  // What the last FinishJob found of the AVI file.
  OutputResult output_;
  std::string finishFailure_;
  // The job's source as it was at the start, compared at its end.
  SourceSnapshot sourceAtStart_;
  std::string workingPath_;  // the job's AVI file until it ends
  std::string keptPartialPath_;
  // Loaded at the first job that needs it, unloaded with the runner.
  VendorAviConverter makerConverter_;
};

}  // namespace trelvix
