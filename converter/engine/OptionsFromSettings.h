#pragma once
// The runner's and the job list's options as the settings give them.
#include "converter/config/Settings.h"
#include "converter/engine/ConversionRunner.h"
#include "converter/engine/JobList.h"

namespace trelvix {

RunnerOptions RunnerOptionsFor(const Settings& settings);
// closeWhenDone follows an automatic batch run with "Exit On Complete".
ListOptions ListOptionsFor(const Settings& settings);

}  // namespace trelvix
