#pragma once
// A test's handle on a stand-in maker's library: the same loaded copy the
// bindings use (found by its path), its call log and its controls.
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace decodertest {

class StandInLibrary {
 public:
  // file: "libHH5KDecoder.so" in the stand-ins' folder.
  explicit StandInLibrary(const std::string& file)
      : handle_(dlopen((std::string(STANDIN_LIBRARY_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    takeLog_ = reinterpret_cast<TakeLog>(dlsym(handle_, "StandIn_TakeCallLog"));
    set_ = reinterpret_cast<SetControl>(dlsym(handle_, "StandIn_SetControl"));
    if (auto reset = reinterpret_cast<void (*)()>(dlsym(handle_, "StandIn_ResetControls"))) reset();
    TakeCalls();
  }
  ~StandInLibrary() {
    if (handle_) dlclose(handle_);
  }
  StandInLibrary(const StandInLibrary&) = delete;
  StandInLibrary& operator=(const StandInLibrary&) = delete;

  bool Loaded() const { return handle_ && takeLog_ && set_; }
  void Set(const char* control, int value) { set_(control, value); }
  // The calls the library received since the last take, one line each.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> lines;
    if (!takeLog_) return lines;
    std::string log(1 << 20, '\0');
    log.resize(std::min(log.size() - 1, size_t(takeLog_(log.data(), int(log.size())))));
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(log.substr(start, end - start));
    return lines;
  }

 private:
  using TakeLog = int (*)(char*, int);
  using SetControl = void (*)(const char*, int);
  void* handle_;
  TakeLog takeLog_ = nullptr;
  SetControl set_ = nullptr;
};

}  // namespace decodertest
