#pragma once
// The program's icon, drawn rather than loaded: a camera lens over a film
// strip, at every size the windows and the tray ask for.
#include <QIcon>

namespace trelvix::ui {

QIcon AppIcon();

}  // namespace trelvix::ui
