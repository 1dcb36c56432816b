#pragma once
// Kind TK, variant T7: the maker's own library "TKL_AVIConvert.dll" converts
// such a recording into an AVI file by itself. This binds it by its exact
// export names, starts a conversion and, on a thread of its own, turns the
// library's position into the runner's progress message (WM_CONVERT_STATUS)
// and posts the runner's end message once the library reports the end.
//
// Every result is a success flag: an entry's result counts as success when it
// is 0 or positive; an operation whose entry is missing fails without a call.
// Driven from one thread; the progress thread only reads and posts.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/Module.h"
#include "platform/Window.h"

namespace trelvix {

class VendorAviConverter {
 public:
  static constexpr const char* kLibrary = "TKL_AVIConvert.dll";
  // The runner's progress message and code (the engine's WM_CONVERT_STATUS).
  static constexpr uint32_t kStatusMessage = 1447;
  static constexpr uint16_t kProgressCode = 7;
  // A doubled position of this much or more is the end of the conversion.
  static constexpr int32_t kEndPosition = 100;

  VendorAviConverter() = default;
  ~VendorAviConverter() { Unload(); }
  VendorAviConverter(const VendorAviConverter&) = delete;
  VendorAviConverter& operator=(const VendorAviConverter&) = delete;

  // Loads the library and starts the progress thread; true when loaded.
  // On false Problem() says why.
  bool Load();
  bool Loaded() const { return loaded_.load(); }
  // Why the library cannot serve: it could not be loaded, or it lacks an
  // entry a conversion cannot do without; empty when it can.
  std::string Problem() const;
  // "libTKL_AVIConvert.so at PATH"; empty when not loaded.
  std::string LibraryText() const;

  bool Open();
  bool SetEndMessage(platform::WindowHandle window, uint32_t message);
  // The runner passes 3 x "Convert Speed" + 4.
  bool SetSpeed(int32_t code);
  bool Start(const std::string& source, const std::string& destination);
  bool Stop();
  bool Close();
  void Unload();

 private:
  using OpenFn = int32_t (*)();
  using HandleFn = int32_t (*)(int32_t handle);
  using HandleValueFn = int32_t (*)(int32_t handle, int32_t value);
  using EndMessageFn = int32_t (*)(int32_t handle, void* window, uint32_t message, int32_t reserved);
  using StartFn = int32_t (*)(int32_t handle, const char* source, const char* destination);

  void ReportProgress();

  platform::ModuleHandle module_ = nullptr;
  std::string loadProblem_;
  EndMessageFn registEndMsg_ = nullptr;
  StartFn start_ = nullptr;
  HandleFn stop_ = nullptr;
  HandleValueFn close_ = nullptr;
  OpenFn open_ = nullptr;
  HandleValueFn setSpeed_ = nullptr;
  HandleFn getPos_ = nullptr;

  // Read by the progress thread.
  std::atomic<bool> loaded_{false};
  std::atomic<int32_t> handle_{-1};
  std::atomic<bool> converting_{false};
  std::atomic<platform::WindowHandle> window_{nullptr};
  std::atomic<uint32_t> message_{0};
  std::thread progress_;
};

}  // namespace trelvix
