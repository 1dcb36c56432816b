/*
 * Turns a recognition result code into the reason text shown for a refused file. Only two codes
 * get fixed wording, and every other code falls to the default branch.
 */
#include "converter/app/RecognitionText.h"

#include "converter/backends/InHouseProbe.h"
#include "converter/backends/SourceRecognition.h"

namespace trelvix {

std::string RecognitionFailure(int result) {
  switch (result) {
    case kUnreadable:
      return "cannot read it as a recording (missing, unreadable, or 512 bytes or shorter)";
    case kUnsupportedLayout:
      return "this recorder layout (DBDK/IBDK) is not supported";
    // Any other value, including codes this switch does not know, quotes InHouseLibraryProblem
    // when it returns text, and otherwise gives the generic refusal.
    default: {
      const std::string problem = InHouseLibraryProblem();
      return problem.empty() ? "not a recording this program recognises"
                             : "not recognised: the playback library " + problem;
    }
  }
}

}  // namespace trelvix
