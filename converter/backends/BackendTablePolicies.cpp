// The conversion's policy for the kinds whose library entries are not bound
// yet. A maker's column file takes its kind's row from here (policy and
// variant policies unchanged) when its library is added.
#include "converter/backends/BackendTable.h"

namespace trelvix {
namespace {

constexpr BackendColumn kGvPolicy{
    .kind = kKindGV,
    .policy = {.indexCallback = true,
               .waitForIndex = true,
               .soundAfterPlay = SoundSwitch::PlaySound,
               .soundAlwaysType100 = true,
               .soundBlockBytes = 640}};
constexpr BackendColumn kJpPolicy{
    .kind = kKindJP,
    .policy = {.indexCallback = true, .waitForIndex = true, .sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kTmPolicy{.kind = kKindTM,
                                  .policy = {.indexCallback = true,
                                             .waitForIndex = true,
                                             .sideAudioReader = true,
                                             .fastAfterPlay = true,
                                             .stopIntakeBeforeStop = true,
                                             .ignoreEndWithoutPort = true,
                                             .dropFirstPicture = true,
                                             .sideSoundAsIs = true}};
// The converter's stream back ends.
constexpr BackendColumn kDhPolicy{.kind = kKindDH, .policy = {.sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kHsPolicy{.kind = kKindHS, .policy = {.type3IsYV12 = true}};

constexpr const BackendColumn* kPolicyOnly[] = {&kGvPolicy, &kJpPolicy, &kTmPolicy, &kDhPolicy, &kHsPolicy};

}  // namespace

BackendTable PolicyOnlyColumns() { return kPolicyOnly; }

}  // namespace trelvix
