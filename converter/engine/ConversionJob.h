#pragma once
// One row of the conversion list: a source recording, the AVI file it
// becomes, what source recognition found, the output choices taken when the
// row was made, and where the conversion stands.
#include <cstdint>
#include <string>

#include "converter/backends/BackendKind.h"
#include "converter/backends/SourceRecognition.h"

namespace trelvix {

// The list shows the text 62 + status for a row.
enum JobStatus : int32_t {
  kJobPending = 0,
  kJobConverting = 1,
  kJobFailed = 2,
  kJobStopped = 3,
  kJobDone = 4,
  kJobSkipped = 5,
};

// "Pending", "Converting" ... for logs and tests; "unknown" outside 0..5.
// The name lives in the text table's one buffer, until the next text.
const char* JobStatusName(int32_t status);

// Damaged data the playback library skipped while it indexed the source:
// the job converted what was left, but not the whole recording.
struct JobLosses {
  uint64_t skippedKB = 0;          // 0 when nothing was skipped
  uint64_t firstSkippedOffset = 0;  // bytes from the start of the source

  bool Any() const { return skippedKB != 0; }
};

// The losses the end message of a library that reports them carries in its
// lParam: 0 for none, else (offset of the first skipped byte / 1024) in the
// high 32 bits and the skipped KB (at least 1) in the low 32 bits.
JobLosses LossesFromEndMessage(intptr_t lParam);

struct ConversionJob {
  std::string sourcePath;
  std::string destPath;
  int64_t fileTime = 0;   // creation time of the source, seconds since 1970
  uint64_t fileSize = 0;  // bytes
  int32_t width = 0;      // picture size found by recognition; 0 when none
  int32_t height = 0;
  int32_t streamType = 0;  // carried for later stages
  bool hasAudio = false;
  bool convertAudio = true;
  int32_t outputSize = 0;  // 0 Original, 1 Auto, 2 Custom, 3..10 presets
  int32_t customWidth = 0;  // for outputSize 2, else 0
  int32_t customHeight = 0;
  int32_t status = kJobPending;
  BackendKind kind = 0;
  BackendVariant variant = 0;

  // Why the job failed, in plain words; empty unless status is kJobFailed.
  std::string failure;
  // What a Done job could not convert; a source with losses is never deleted.
  JobLosses losses;
};

// "skipped 20 KB of damaged data at 31%" (per cent of the source's size).
std::string LossText(const ConversionJob& job);

// A new pending job for a recognised source. customWidth/customHeight are
// kept only for outputSize 2.
inline ConversionJob MakeConversionJob(const std::string& source, const std::string& destination,
                                       const SourceInfo& info, bool convertAudio, int32_t outputSize,
                                       int32_t customWidth, int32_t customHeight) {
  ConversionJob job;
  job.sourcePath = source;
  job.destPath = destination;
  job.fileTime = info.fileTime;
  job.fileSize = info.fileSize;
  job.width = info.width;
  job.height = info.height;
  job.streamType = info.streamType;
  job.hasAudio = info.hasAudio;
  job.kind = info.kind;
  job.variant = info.variant;
  job.convertAudio = convertAudio;
  job.outputSize = outputSize;
  job.customWidth = outputSize == 2 ? customWidth : 0;
  job.customHeight = outputSize == 2 ? customHeight : 0;
  job.status = kJobPending;
  return job;
}

}  // namespace trelvix
