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
constexpr BackendColumn kHbPolicy{
    .kind = kKindHB, .policy = {.renewNoticesAfterOpen = true, .waitForIndex = true, .frameRateFromIndex = true}};
constexpr BackendColumn kTkColumnPolicy{.kind = kKindTK, .policy = kTkPolicy, .variantPolicies = kTkVariants};
constexpr BackendColumn kTePolicy{
    .kind = kKindTE,
    .policy = {.indexCallback = true, .sideAudioReader = true, .soundAfterPlay = SoundSwitch::StopSound}};
constexpr BackendColumn kYhPolicy{.kind = kKindYH};
constexpr BackendColumn kLmPolicy{.kind = kKindLM, .policy = {.indexNoticeInEndMessage = true}};
constexpr BackendColumn kJvPolicy{.kind = kKindJV};
// The converter's stream back ends.
constexpr BackendColumn kDhPolicy{.kind = kKindDH, .policy = {.sideAudioReader = true, .fastAfterPlay = true}};
constexpr BackendColumn kHsPolicy{.kind = kKindHS, .policy = {.type3IsYV12 = true}};

constexpr const BackendColumn* kPolicyOnly[] = {&kHePolicy, &kHbPolicy, &kTkColumnPolicy, &kTePolicy, &kYhPolicy,
                                                &kLmPolicy, &kJvPolicy, &kDhPolicy, &kHsPolicy};

}  // namespace

BackendTable PolicyOnlyColumns() { return kPolicyOnly; }

}  // namespace trelvix
