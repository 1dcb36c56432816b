#include "player/api/PictureOutput.h"
#include "player/display/WindowOutput.h"

namespace quorbel {
namespace {

class WindowPictureOutput : public PictureOutput {
 public:
  bool Init(platform::WindowHandle window) override { return output_.InitOutput(window) == kOutputOk; }
  // Draw and present errors are not the host's concern: the next picture
  // simply tries again.
  void DrawPicture(const uint8_t* bgr, size_t size, int32_t width, int32_t height, bool topRowFirst) override {
    output_.DrawPicture(bgr, size, width, height, topRowFirst);
  }
  void Present() override { output_.Present(); }
  bool SaveBitmap(const std::string& path) override { return output_.SaveBitmap(path) == kOutputOk; }

 private:
  WindowOutput output_;
};

}  // namespace

std::unique_ptr<PictureOutput> CreateWindowPictureOutput() { return std::make_unique<WindowPictureOutput>(); }

}  // namespace quorbel
