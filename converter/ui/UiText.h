#pragma once
// Text-table entries as Qt strings.
#include <QString>

#include "converter/engine/TextTable.h"

namespace trelvix::ui {

// The text of `entry`; empty for an entry the table does not hold.
inline QString Text(int entry) {
  const char* text = LoadText(entry);
  return text ? QString::fromUtf8(text) : QString();
}

}  // namespace trelvix::ui
