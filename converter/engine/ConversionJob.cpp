#include "converter/engine/ConversionJob.h"

#include "converter/engine/TextTable.h"

namespace trelvix {

const char* JobStatusName(int32_t status) {
  if (status < kJobPending || status > kJobSkipped) return "unknown";
  return LoadText(texts::kFirstStatusName + status);
}

}  // namespace trelvix
