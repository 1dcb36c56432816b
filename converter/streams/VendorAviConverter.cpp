/*
 * Binds the converter library's exports by name and drives one conversion through a handle from
 * Open. The expected order is Load, Open, SetEndMessage, optionally SetSpeed, Start, then Stop and
 * Close, and finally Unload. Load starts a thread that reads handle_, converting_, window_ and
 * message_, which are atomics for that reason. Unload stops and joins the thread before the
 * library is freed.
 */
#include "converter/streams/VendorAviConverter.h"

#include <chrono>

namespace trelvix {
namespace {

constexpr const char* kRegistEndMsg = "_TKL_RegistConvertEndMsg@16";
constexpr const char* kStart = "_TKL_AVIConvertStart@12";
constexpr const char* kStop = "_TKL_AVIConvertStop@4";
constexpr const char* kClose = "_TKL_AVIConvertClose@8";
constexpr const char* kOpen = "_TKL_AVIConvertOpen@0";
constexpr const char* kSetSpeed = "_TKL_AVISetConvertSpeed@8";
constexpr const char* kGetPos = "_TKL_AVIConvertGetPos@4";

bool Succeeded(int32_t result) { return result >= 0; }

}  // namespace

bool VendorAviConverter::Load() {
  // A second Load returns at once; starting progress_ again over a joinable thread would terminate
  // the program.
  if (loaded_.load()) return true;
  loadProblem_.clear();
  module_ = platform::LoadModule(kLibrary, &loadProblem_);
  if (!module_) {
    loadProblem_ = std::string("cannot load ") + kLibrary + ": " + loadProblem_;
    return false;
  }
  // Casts each resolved address to the type of the member it fills; a missing export leaves that
  // member null, which Problem reports.
  auto resolve = [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(platform::ResolveEntry(module_, name));
  };
  resolve(registEndMsg_, kRegistEndMsg);
  resolve(start_, kStart);
  resolve(stop_, kStop);
  resolve(close_, kClose);
  resolve(open_, kOpen);
  resolve(setSpeed_, kSetSpeed);
  resolve(getPos_, kGetPos);
  // Set before the thread starts, because its loop runs only while loaded_ is true.
  loaded_ = true;
  progress_ = std::thread(&VendorAviConverter::ReportProgress, this);
  return true;
}

std::string VendorAviConverter::Problem() const {
  if (!loaded_.load()) return loadProblem_.empty() ? std::string(kLibrary) + " is not loaded" : loadProblem_;
  // Without these a conversion cannot start, or would never be seen to end.
  const std::pair<const void*, const char*> needed[] = {
      {reinterpret_cast<const void*>(open_), kOpen},
      {reinterpret_cast<const void*>(registEndMsg_), kRegistEndMsg},
      {reinterpret_cast<const void*>(start_), kStart},
      {reinterpret_cast<const void*>(getPos_), kGetPos},
      {reinterpret_cast<const void*>(stop_), kStop},
      {reinterpret_cast<const void*>(close_), kClose},
  };
  // Reports only the first missing entry in this order; setSpeed_ is not listed, so its absence is
  // not a problem.
  for (const auto& [entry, name] : needed)
    if (!entry) return platform::MissingEntryProblem(module_, kLibrary, name);
  return {};
}

std::string VendorAviConverter::LibraryText() const {
  return module_ ? platform::DescribeModule(module_, kLibrary) : std::string();
}

bool VendorAviConverter::Open() {
  if (!open_) return false;
  // handle_ keeps the result even when it is negative and Open fails.
  handle_ = open_();
  return Succeeded(handle_.load());
}

bool VendorAviConverter::SetEndMessage(platform::WindowHandle window, uint32_t message) {
  // Stored even when the entry is missing, so the progress thread still posts to this window.
  window_ = window;
  message_ = message;
  return registEndMsg_ && Succeeded(registEndMsg_(handle_.load(), window, message, 0));
}

bool VendorAviConverter::SetSpeed(int32_t code) {
  return setSpeed_ && Succeeded(setSpeed_(handle_.load(), code));
}

bool VendorAviConverter::Start(const std::string& source, const std::string& destination) {
  if (!start_ || !Succeeded(start_(handle_.load(), source.c_str(), destination.c_str()))) return false;
  converting_ = true;
  return true;
}

bool VendorAviConverter::Stop() {
  // Cleared before the library call so the progress thread stops polling at once.
  converting_ = false;
  return stop_ && Succeeded(stop_(handle_.load()));
}

bool VendorAviConverter::Close() {
  // Clearing the window stops the progress thread from posting, which ends the repeated end
  // messages.
  window_ = nullptr;
  if (close_) close_(handle_.load(), 0);
  return true;
}

void VendorAviConverter::Unload() {
  // The exchange makes a second Unload a no-op and ends the thread's loop; the join comes before
  // FreeModule so that getPos_ is never called into a freed library.
  if (!loaded_.exchange(false)) return;
  progress_.join();
  Close();
  converting_ = false;
  handle_ = -1;
  platform::FreeModule(module_);
  module_ = nullptr;
  registEndMsg_ = nullptr;
  start_ = nullptr;
  stop_ = nullptr;
  close_ = nullptr;
  open_ = nullptr;
  setSpeed_ = nullptr;
  getPos_ = nullptr;
}

// Polls the library's position every 5 ms and posts it, doubled into the
// runner's 0..200 scale, when it changed; from a doubled 100 on, the end
// message too, until the runner closes the conversion.
void VendorAviConverter::ReportProgress() {
  int32_t last = -1;
  while (loaded_.load()) {
    const platform::WindowHandle window = window_.load();
    if (converting_.load() && window) {
      const int32_t position = getPos_ ? getPos_(handle_.load()) : 0;
      // Doubled in unsigned arithmetic so a large position wraps instead of overflowing: position
      // 37 gives 74, and 50 gives 100, the end.
      const int32_t doubled = int32_t(uint32_t(position) * 2u);
      if (doubled != last)
        platform::PostMessage(window, kStatusMessage, 0,
                              intptr_t((uint32_t(doubled) & 0xFFFFu) << 16 | kProgressCode));
      if (doubled >= kEndPosition) platform::PostMessage(window, message_.load(), 0, 0);
      last = doubled;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace trelvix
