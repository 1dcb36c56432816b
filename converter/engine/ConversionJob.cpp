#include "converter/engine/ConversionJob.h"

namespace trelvix {

const char* JobStatusName(int32_t status) {
  switch (status) {
    case kJobPending:
      return "Pending";
    case kJobConverting:
      return "Converting";
    case kJobFailed:
      return "Failed";
    case kJobStopped:
      return "Stopped";
    case kJobDone:
      return "Done";
    case kJobSkipped:
      return "Skipped";
    default:
      return "unknown";
  }
}

}  // namespace trelvix
