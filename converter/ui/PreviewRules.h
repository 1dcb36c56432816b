#pragma once
// What the preview does differently for one kind of playback library: the
// sound with Play, the position timer, and what its end message means. The
// dialog reads these rules and never tests a kind itself.
#include "converter/backends/BackendKind.h"

namespace trelvix::ui {

// The meaning of the library's end message in the preview.
enum class PreviewEndMessage {
  End,          // playback reached the end: further queued end messages are dropped
  PlayTime,     // a zero wParam carries the play time (seconds) in lParam: it moves the slider
  IndexNotice,  // 2 in the high word of wParam: the index is complete
};

struct PreviewRules {
  bool soundWithPlay = true;  // PlaySound after Play
  bool positionTimer = true;  // the 500 ms timer moves the slider from GetPlayPos
  PreviewEndMessage endMessage = PreviewEndMessage::End;
  bool stopAtEnd = false;     // the end message stops playback as Stop does
};

PreviewRules PreviewRulesFor(BackendKind kind, BackendVariant variant);

}  // namespace trelvix::ui
