#pragma once
// What the runner tells the people watching it. The runner knows no window
// toolkit: it names message boxes by the numbers of the program's text table
// and reports rows, progress and failures here. The main window maps these
// to its controls and boxes; the command line prints them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/engine/TextTable.h"

namespace trelvix {

struct ConversionJob;

enum class MessageStyle {
  Information,  // OK button, information icon
  Error,        // OK button, error icon
  Question,     // Yes and No buttons
  Notice,       // OK button, no icon
};

enum class MessageAnswer { Ok, Yes, No };

class Notifier {
 public:
  virtual ~Notifier() = default;

  // A message box of two text-table entries. `detail`, when not empty, says
  // in plain words what went wrong (a path, a reason).
  virtual MessageAnswer ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) = 0;

  // Every job that ends Failed, whether or not a box was shown; job.failure
  // holds the reason.
  virtual void JobFailed(size_t /*index*/, const ConversionJob& /*job*/) {}
  // A row's destination was changed before the list started, because another
  // row writes or reads its first choice (`previous`).
  virtual void DestinationChanged(size_t /*index*/, const ConversionJob& /*job*/, const std::string& /*previous*/) {}
  // A row's status changed (the list shows text kFirstStatusName + status).
  virtual void JobStatusChanged(size_t /*index*/, int32_t /*status*/) {}
  // Progress bar position 0..200 (half per cents).
  virtual void ProgressChanged(int /*position*/) {}
  // The file being converted; empty when none.
  virtual void CurrentFileChanged(const std::string& /*path*/) {}
  // Whether a job converts or the row count changed: Start and Stop buttons.
  virtual void ButtonsChanged() {}
};

// A notifier that shows nothing and answers No to questions.
class SilentNotifier : public Notifier {
 public:
  MessageAnswer ShowTextMessage(int, int, MessageStyle style, const std::string&) override {
    return style == MessageStyle::Question ? MessageAnswer::No : MessageAnswer::Ok;
  }
};

}  // namespace trelvix
