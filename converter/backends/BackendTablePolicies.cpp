// The conversion's policy for the kinds whose library entries are not bound
// yet. A maker's column file takes its kind's row from here (policy and
// variant policies unchanged) when its library is added.
#include "converter/backends/BackendTable.h"

namespace trelvix {
namespace {

constexpr BackendColumn kHePolicy{
    .kind = kKindHE,
    .policy = {.indexCallback = true, .waitForIndex = true, .sideAudioReader = true, .releaseAtNextStart = true}};
constexpr BackendColumn kGvPolicy{
    .kind = kKindGV,
    .policy = {.indexCallback = true, .waitForIndex = true, .soundAfterPlay = SoundSwitch::PlaySound}};
constexpr BackendColumn kHbPolicy{
    .kind = kKindHB, .policy = {.renewNoticesAfterOpen = true, .waitForIndex = true, .frameRateFromIndex = true}};
constexpr BackendColumn kJpPolicy{
    .kind = kKindJP,
    .policy = {.indexCallback = true, .waitForIndex = true, .sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kTePolicy{
    .kind = kKindTE,
    .policy = {.indexCallback = true, .sideAudioReader = true, .soundAfterPlay = SoundSwitch::StopSound}};
constexpr BackendColumn kTmPolicy{.kind = kKindTM,
                                  .policy = {.indexCallback = true,
                                             .waitForIndex = true,
                                             .sideAudioReader = true,
                                             .fastAfterPlay = true,
                                             .stopIntakeBeforeStop = true,
                                             .ignoreEndWithoutPort = true,
                                             .dropFirstPicture = true}};
constexpr BackendColumn kJvPolicy{.kind = kKindJV};
// The converter's stream back ends.
constexpr BackendColumn kDhPolicy{.kind = kKindDH, .policy = {.sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kHsPolicy{.kind = kKindHS, .policy = {.type3IsYV12 = true}};

// TK, YH and LM have their columns (BackendTableTk.cpp, BackendTableYh.cpp, BackendTableLm.cpp).
constexpr const BackendColumn* kPolicyOnly[] = {&kHePolicy, &kGvPolicy, &kHbPolicy, &kJpPolicy, &kTePolicy,
                                                &kTmPolicy, &kJvPolicy, &kDhPolicy, &kHsPolicy};

}  // namespace

BackendTable PolicyOnlyColumns() { return kPolicyOnly; }

}  // namespace trelvix
