#pragma once
// Placeholder: the window output arrives with the display work.
namespace quorbel {
class WindowOutput {
 public:
  virtual ~WindowOutput() = default;
};
}  // namespace quorbel
