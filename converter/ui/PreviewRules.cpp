#include "converter/ui/PreviewRules.h"

#include <optional>

namespace trelvix::ui {
namespace {

struct PreviewRulesRow {
  BackendKind kind;
  std::optional<BackendVariant> variant;  // none: every variant of the kind
  PreviewRules rules;
};

// A variant's row before its kind's; kinds not listed take the default rules.
constexpr PreviewRulesRow kRows[] = {
    // The J7 library plays no sound in the preview.
    {kKindJP, kVariantJ7, {.soundWithPlay = false, .stopAtEnd = true}},
    {kKindJP, std::nullopt, {.stopAtEnd = true}},
    // The library reports the play time through its end message instead.
    {kKindTM, std::nullopt, {.positionTimer = false, .endMessage = PreviewEndMessage::PlayTime}},
    {kKindLM, std::nullopt, {.endMessage = PreviewEndMessage::IndexNotice}},
};

}  // namespace

PreviewRules PreviewRulesFor(BackendKind kind, BackendVariant variant) {
  for (const PreviewRulesRow& row : kRows)
    if (row.kind == kind && (!row.variant || *row.variant == variant)) return row.rules;
  return {};
}

}  // namespace trelvix::ui
