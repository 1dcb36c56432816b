/*
 * Copies the settings into the runner and list options, turning integer flags into bools by a
 * nonzero test; closeWhenDone needs both batchMode and exitOnComplete.
 */
#include "converter/engine/OptionsFromSettings.h"

namespace trelvix {

RunnerOptions RunnerOptionsFor(const Settings& s) {
  RunnerOptions o;
  o.modifyDestinationFileTime = s.modifyDestinationFileTime != 0;
  o.convertSpeed = s.convertSpeed;
  o.framePause = s.framePause;
  o.audioAmplify = s.audioAmplify != 0;
  o.amplifyFactor = s.amplifyFactor;
  return o;
}

ListOptions ListOptionsFor(const Settings& s) {
  ListOptions o;
  o.onDestinationExist = s.onDestinationExist;
  o.deleteSource = s.deleteSource != 0;
  o.closeWhenDone = s.batchMode && s.exitOnComplete;
  return o;
}

}  // namespace trelvix
