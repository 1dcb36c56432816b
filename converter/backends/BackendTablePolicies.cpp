// The conversion's policy for the kinds whose library entries are not bound
// yet. A maker's column file takes its kind's row from here (policy and
// variant policies unchanged) when its library is added.
#include "converter/backends/BackendTable.h"

namespace trelvix {
namespace {

constexpr KindPolicy kTkPolicy{.fastAfterPlay = true};
constexpr VariantPolicy kTkVariants[] = {
    {kVariantT6, {.sideAudioReader = true, .fastAfterPlay = true}},
    {kVariantT7, {.makerConverter = true}},
    {kVariantT9, {.soundBeforePlay = SoundSwitch::PlaySound, .fastAfterPlay = true}},
};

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
constexpr BackendColumn kTkColumnPolicy{.kind = kKindTK, .policy = kTkPolicy, .variantPolicies = kTkVariants};
constexpr BackendColumn kTePolicy{
    .kind = kKindTE,
    .policy = {.indexCallback = true, .sideAudioReader = true, .soundAfterPlay = SoundSwitch::StopSound}};
constexpr BackendColumn kYhPolicy{.kind = kKindYH};
constexpr BackendColumn kTmPolicy{.kind = kKindTM,
                                  .policy = {.indexCallback = true,
                                             .waitForIndex = true,
                                             .sideAudioReader = true,
                                             .fastAfterPlay = true,
                                             .stopIntakeBeforeStop = true,
                                             .ignoreEndWithoutPort = true,
                                             .dropFirstPicture = true}};
constexpr BackendColumn kLmPolicy{.kind = kKindLM, .policy = {.indexNoticeInEndMessage = true}};
constexpr BackendColumn kJvPolicy{.kind = kKindJV};
// The converter's stream back ends.
constexpr BackendColumn kDhPolicy{.kind = kKindDH, .policy = {.sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kHsPolicy{.kind = kKindHS, .policy = {.type3IsYV12 = true}};

constexpr const BackendColumn* kPolicyOnly[] = {&kHePolicy, &kGvPolicy, &kHbPolicy, &kJpPolicy,
                                                &kTkColumnPolicy, &kTePolicy, &kYhPolicy, &kTmPolicy, &kLmPolicy,
                                                &kJvPolicy, &kDhPolicy, &kHsPolicy};

}  // namespace

BackendTable PolicyOnlyColumns() { return kPolicyOnly; }

}  // namespace trelvix
