// The conversion's policy for the stream back ends, which have no library
// column: PlayerBackend forwards their operations to its stream members.
#include "converter/backends/BackendTable.h"

namespace trelvix {
namespace {

constexpr BackendColumn kDhPolicy{.kind = kKindDH, .policy = {.sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kHsPolicy{.kind = kKindHS, .policy = {.type3IsYV12 = true}};

constexpr const BackendColumn* kPolicyOnly[] = {&kDhPolicy, &kHsPolicy};

}  // namespace

BackendTable PolicyOnlyColumns() { return kPolicyOnly; }

}  // namespace trelvix
