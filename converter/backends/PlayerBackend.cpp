/*
 * Forwards each operation of a player to the library bound for its kind, or to a stream member
 * while a stream kind is attached. Attach resolves the kind's column, loads the library and fills
 * one entry slot per operation plus the special entries. Each operation then tries, in order, the
 * stream member, the column's hook for that step, and the bound entry, and returns 0 when none of
 * them is there. Detach and every failed Attach release the kind's state and hooks, unload the
 * library and end in Clear, so the object is either fully bound or fully empty.
 */
#include "converter/backends/PlayerBackend.h"

#include "converter/backends/FrameAdapters.h"

namespace trelvix {

PlayerBackend::PlayerBackend(BackendTable table) : table_(table) {}

PlayerBackend::~PlayerBackend() { Detach(); }

int32_t PlayerBackend::Attach(BackendKind kind, BackendVariant variant, int32_t port,
                              platform::WindowHandle window) {
  // Reattaching the stream kind that is already attached goes straight back to its member with the
  // new variant; port and window fields are not updated here.
  if (attached_ && kind_ == kind && stream_) {
    variant_ = variant;
    return stream_->Attach(kind, variant, port, window);
  }
  // Same library kind again: the column decides. Keep only hands the new window to the keep hook
  // and does not record the new variant; KeepIfSameVariant falls through to a full reload when the
  // variant differs; Reload always falls through.
  if (attached_ && kind_ == kind) {
    switch (column_->reattach) {
      case ReattachPolicy::Keep:
        if (auto hook = Hook(&KindHooks::keep)) hook(*this, window);
        return 1;
      case ReattachPolicy::KeepIfSameVariant:
        if (variant_ == variant) return 1;
        break;
      case ReattachPolicy::Reload:
        break;
    }
  }
  // The old binding is detached first so its detach hook and state run while its library is still
  // loaded.
  if (attached_) Detach();
  lastAttachError_.clear();

  // Stream kinds have no column; the member loads and checks its own library, and on failure only
  // its reason is copied, leaving the object cleared.
  if (StreamPlayer* member = StreamMemberFor(kind)) {
    if (!member->Attach(kind, variant, port, window)) {
      lastAttachError_ = member->LastAttachError();
      return 0;
    }
    stream_ = member;
    kind_ = kind;
    variant_ = variant;
    port_ = port;
    videoWindow_ = window;
    attached_ = true;
    return 1;
  }
  const BackendColumn* column = FindColumn(table_, kind);
  if (!column) {
    lastAttachError_ = "no playback library is known for kind " + BackendCodeText(kind);
    return 0;
  }
  // Set before binding because the attach hook and LibraryText read variant_, and LibraryText
  // needs it to name the file in the failure message below.
  variant_ = variant;
  if (!Bind(*column, variant)) {
    // Bind can fail after loading the library, for example on a required entry it lacks, so the
    // module is freed here before everything is cleared.
    if (module_) platform::FreeModule(module_);
    Clear();
    return 0;
  }
  // The fields are set before the hook so it can read Port(), VideoWindow() and State() through
  // the object.
  kind_ = kind;
  port_ = port;
  videoWindow_ = window;
  attached_ = true;
  // Kinds that create a player or initialise an SDK after binding do it here.
  if (column->hooks.attach) {
    const int32_t result = column->hooks.attach(*this, window);
    if (!result) {
      // LibraryText is read before Clear, which nulls column_ and so would make it empty.
      lastAttachError_ = LibraryText() + " did not start its player";
      state_ = {};
      platform::FreeModule(module_);
      Clear();
    }
    return result;
  }
  return 1;
}

bool PlayerBackend::Bind(const BackendColumn& column, BackendVariant variant) {
  // A kind may have no file for this variant; that is refused before anything is loaded.
  const char* library = LibraryFor(column, variant);
  if (!library) {
    lastAttachError_ = "no library file is set for kind " + BackendCodeText(column.kind) + " variant " + BackendCodeText(variant);
    return false;
  }
  std::string problem;
  module_ = platform::LoadModule(library, &problem);
  if (!module_) {
    lastAttachError_ = "cannot load " + std::string(library) + ": " + problem;
    return false;
  }
  // column_ is set only after the load succeeds; from here a failure leaves module_ and column_
  // set for Attach to undo.
  column_ = &column;
  for (size_t i = 0; i < kOperationCount; ++i) {
    const char* name = EntryFor(column, variant, Operation(i));
    // Operations the kind names no entry for keep a null slot, so those operations return 0.
    if (!name) continue;
    entries_[i] = platform::ResolveEntry(module_, name);
    // A missing entry fails the bind only for kinds flagged kAllEntriesRequired; otherwise the
    // slot stays null and EntryProblem later explains it.
    if (!entries_[i] && (column.flags & kAllEntriesRequired)) {
      lastAttachError_ = platform::MissingEntryProblem(module_, library, name);
      return false;
    }
  }
  // Special entries never fail the bind; a missing one simply stays null.
  for (size_t i = 0; i < kSpecialEntryCount; ++i)
    if (const char* name = column.specialEntries[i]) specialEntries_[i] = platform::ResolveEntry(module_, name);
  return true;
}

std::string PlayerBackend::EntryProblem(Operation operation) const {
  // Empty when nothing is bound, when the entry is present, or when the kind names no entry for
  // the operation at all.
  if (!column_ || HasEntry(operation)) return {};
  const char* name = EntryFor(*column_, variant_, operation);
  return name ? platform::MissingEntryProblem(module_, LibraryFor(*column_, variant_), name) : std::string();
}

std::string PlayerBackend::LibraryText() const {
  if (stream_) return stream_->LibraryText();
  return column_ ? platform::DescribeModule(module_, LibraryFor(*column_, variant_)) : std::string();
}

StreamPlayer* PlayerBackend::StreamMemberFor(BackendKind kind) {
  // The first member whose Kind matches serves the kind; with no match the kind is a library kind.
  for (StreamPlayer* member : {static_cast<StreamPlayer*>(&mp4Stream_), static_cast<StreamPlayer*>(&playCtrlStream_)})
    if (member->Kind() == kind) return member;
  return nullptr;
}

int32_t PlayerBackend::Detach() {
  // 1 when no stream member is attached; otherwise the member's own Detach result.
  int32_t result = 1;
  if (stream_) result = stream_->Detach();
  // Kinds that release a player or SDK do it here, before the library goes.
  if (auto detach = Hook(&KindHooks::detach); attached_ && detach) detach(*this);
  state_ = {};  // a kind's own state goes while its library is still there
  if (module_) platform::FreeModule(module_);
  Clear();
  return result;
}

// notifyWindow_, notifyMessage_ and lastAttachError_ survive, so a SetFileEndMsg given before
// Attach and the reason for a failed Attach remain readable.
void PlayerBackend::Clear() {
  column_ = nullptr;
  entries_.fill(nullptr);
  specialEntries_.fill(nullptr);
  attached_ = false;
  kind_ = 0;
  variant_ = 0;
  module_ = nullptr;
  port_ = 0;
  videoWindow_ = nullptr;
  stream_ = nullptr;
  state_ = {};
}

int32_t PlayerBackend::OpenFile(const std::string& path) {
  if (stream_) return stream_->OpenFile(path);
  // Nothing bound: without a column there is no open form to choose.
  if (!column_) return 0;
  if (auto hook = Hook(&KindHooks::openFile)) return hook(*this, path.c_str());
  switch (column_->openForm) {
    case OpenForm::PortPath:
      if (auto open = Entry<int32_t (*)(int32_t, const char*)>(Operation::OpenFile)) return open(port_, path.c_str());
      return 0;
    // The notify window comes from SetFileEndMsg, so for this form that call must precede
    // OpenFile.
    case OpenForm::PortPathNotifyWindow:
      if (auto open = Entry<int32_t (*)(int32_t, const char*, void*)>(Operation::OpenFile))
        return open(port_, path.c_str(), notifyWindow_);
      return 0;
  }
  return 0;
}

int32_t PlayerBackend::CloseFile() {
  if (stream_) return stream_->CloseFile();
  if (auto hook = Hook(&KindHooks::closeFile)) return hook(*this);
  auto close = Entry<int32_t (*)(int32_t)>(Operation::CloseFile);
  return close ? close(port_) : 0;
}

int32_t PlayerBackend::Play(platform::WindowHandle window) {
  if (stream_) return stream_->Play(window);
  // The window is recorded before the hook runs so the hook can read it through VideoWindow().
  if (auto hook = Hook(&KindHooks::play)) {
    videoWindow_ = window;
    return hook(*this);
  }
  auto play = Entry<int32_t (*)(int32_t, void*)>(Operation::Play);
  if (!play) return 0;
  // On the entry path the window is recorded only when the library has a Play entry.
  videoWindow_ = window;
  return play(port_, window);
}

int32_t PlayerBackend::Stop() {
  if (stream_) return stream_->Stop();
  if (auto hook = Hook(&KindHooks::stop)) return hook(*this);
  auto stop = Entry<int32_t (*)(int32_t)>(Operation::Stop);
  return stop ? stop(port_) : 0;
}

int32_t PlayerBackend::Pause(int32_t pause) {
  if (stream_) return stream_->Pause(pause);
  if (auto hook = Hook(&KindHooks::pause)) return hook(*this, pause);
  auto pauseEntry = Entry<int32_t (*)(int32_t, int32_t)>(Operation::Pause);
  return pauseEntry ? pauseEntry(port_, pause) : 0;
}

int32_t PlayerBackend::Fast() {
  if (stream_) return stream_->Fast();
  if (auto hook = Hook(&KindHooks::fast)) return hook(*this);
  auto fast = Entry<int32_t (*)(int32_t)>(Operation::Fast);
  return fast ? fast(port_) : 0;
}

int32_t PlayerBackend::Slow() {
  if (stream_) return stream_->Slow();
  if (auto hook = Hook(&KindHooks::slow)) return hook(*this);
  auto slow = Entry<int32_t (*)(int32_t)>(Operation::Slow);
  return slow ? slow(port_) : 0;
}

int32_t PlayerBackend::SetVolume(int32_t volume) {
  if (stream_) return stream_->SetVolume(volume);
  if (auto hook = Hook(&KindHooks::setVolume)) return hook(*this, volume);
  auto setVolume = Entry<int32_t (*)(int32_t, int32_t)>(Operation::SetVolume);
  return setVolume ? setVolume(port_, volume) : 0;
}

int32_t PlayerBackend::PlaySound() {
  if (stream_) return stream_->PlaySound();
  if (auto hook = Hook(&KindHooks::playSound)) return hook(*this);
  auto playSound = Entry<int32_t (*)(int32_t)>(Operation::PlaySound);
  return playSound ? playSound(port_) : 0;
}

int32_t PlayerBackend::StopSound() {
  if (stream_) return stream_->StopSound();
  if (auto hook = Hook(&KindHooks::stopSound)) return hook(*this);
  auto stopSound = Entry<int32_t (*)(int32_t)>(Operation::StopSound);
  return stopSound ? stopSound(port_) : 0;
}

int32_t PlayerBackend::SetDecCallBack(DecodeCallback callback) {
  if (stream_) return stream_->SetDecCallBack(callback);
  if (!column_) return 0;
  if (auto hook = Hook(&KindHooks::setDecCallBack)) return hook(*this, callback);
  switch (column_->decodeForm) {
    case DecodeForm::Direct:
      if (auto set = Entry<int32_t (*)(int32_t, DecodeCallback)>(Operation::SetDecCallBack))
        return set(port_, callback);
      return 0;
    // The user's callback is stored process-wide and the library gets FrameRecordAdapter with a
    // null user pointer in its place.
    case DecodeForm::FrameRecord:
      if (auto set = Entry<int32_t (*)(int32_t, DecCallBack, void*)>(Operation::SetDecCallBack)) {
        SetRegisteredDecodeCallback(callback);
        // No callback unregisters the adapter too, so the library draws into its window again.
        return set(port_, callback ? &FrameRecordAdapter : nullptr, nullptr);
      }
      return 0;
  }
  return 0;
}

int32_t PlayerBackend::SetDisplayCallBack(void* callback) {
  // No hook is consulted for this step; the library's entry gets the pointer as given.
  if (stream_) return stream_->SetDisplayCallBack(callback);
  auto set = Entry<int32_t (*)(int32_t, void*)>(Operation::SetDisplayCallBack);
  return set ? set(port_, callback) : 0;
}

int32_t PlayerBackend::SetFileRefCallBack(FileRefCallback callback, int32_t user) {
  if (stream_) return stream_->SetFileRefCallBack(callback, user);
  if (auto hook = Hook(&KindHooks::setFileRefCallBack)) return hook(*this, callback, user);
  auto set = Entry<int32_t (*)(int32_t, FileRefCallback, int32_t)>(Operation::SetFileRefCallBack);
  return set ? set(port_, callback, user) : 0;
}

int32_t PlayerBackend::SetFileEndMsg(platform::WindowHandle window, uint32_t message) {
  // Kept for every kind: some libraries take them at OpenFile instead.
  notifyWindow_ = window;
  notifyMessage_ = message;
  if (stream_) return stream_->SetFileEndMsg(window, message);
  if (auto hook = Hook(&KindHooks::setFileEndMsg)) return hook(*this, window, message);
  auto set = Entry<int32_t (*)(int32_t, void*, uint32_t)>(Operation::SetFileEndMsg);
  return set ? set(port_, window, message) : 0;
}

int32_t PlayerBackend::ThrowBFrameNum(int32_t count) {
  if (stream_) return stream_->ThrowBFrameNum(count);
  auto set = Entry<int32_t (*)(int32_t, int32_t)>(Operation::ThrowBFrameNum);
  return set ? set(port_, count) : 0;
}

int32_t PlayerBackend::RefreshPlay() {
  if (stream_) return stream_->RefreshPlay();
  if (auto hook = Hook(&KindHooks::refreshPlay)) return hook(*this);
  auto refresh = Entry<int32_t (*)(int32_t)>(Operation::RefreshPlay);
  return refresh ? refresh(port_) : 0;
}

int32_t PlayerBackend::SetCurrentFrameNum(int32_t frame) {
  if (stream_) return stream_->SetCurrentFrameNum(frame);
  if (auto hook = Hook(&KindHooks::setCurrentFrameNum)) return hook(*this, frame);
  auto set = Entry<int32_t (*)(int32_t, int32_t)>(Operation::SetCurrentFrameNum);
  return set ? set(port_, frame) : 0;
}

int32_t PlayerBackend::SetPlayPos(float position) {
  if (stream_) return stream_->SetPlayPos(position);
  if (auto hook = Hook(&KindHooks::setPlayPos)) return hook(*this, position);
  auto set = Entry<int32_t (*)(int32_t, float)>(Operation::SetPlayPos);
  return set ? set(port_, position) : 0;
}

float PlayerBackend::GetPlayPos() {
  if (stream_) return stream_->GetPlayPos();
  if (auto hook = Hook(&KindHooks::getPlayPos)) return hook(*this);
  auto get = Entry<float (*)(int32_t)>(Operation::GetPlayPos);
  return get ? get(port_) : 0.0f;
}

int32_t PlayerBackend::GetFileTotalFrames() {
  if (stream_) return stream_->GetFileTotalFrames();
  if (auto hook = Hook(&KindHooks::getFileTotalFrames)) return hook(*this);
  auto get = Entry<int32_t (*)(int32_t)>(Operation::GetFileTotalFrames);
  return get ? get(port_) : 0;
}

int32_t PlayerBackend::GetFileTime() {
  if (stream_) return stream_->GetFileTime();
  if (auto hook = Hook(&KindHooks::getFileTime)) return hook(*this);
  auto get = Entry<int32_t (*)(int32_t)>(Operation::GetFileTime);
  if (!get) return 0;
  const int32_t time = get(port_);
  // Libraries flagged kFileTimeInMs report milliseconds: 90500 becomes 90 whole seconds. The
  // division is unsigned.
  return (column_->flags & kFileTimeInMs) ? int32_t(uint32_t(time) / 1000u) : time;
}

int32_t PlayerBackend::GetFileTimeMs() {
  if (stream_) return stream_->GetFileTimeMs();
  if (auto hook = Hook(&KindHooks::getFileTimeMs)) return hook(*this);
  // Reads the same GetFileTime entry as GetFileTime and converts the other way.
  auto get = Entry<int32_t (*)(int32_t)>(Operation::GetFileTime);
  if (!get) return 0;
  const int32_t time = get(port_);
  // Seconds are scaled in unsigned arithmetic, so 90 becomes 90000 and an overflow wraps instead
  // of being undefined.
  return (column_->flags & kFileTimeInMs) ? time : int32_t(uint32_t(time) * 1000u);
}

int32_t PlayerBackend::GetLastError() {
  if (stream_) return stream_->GetLastError();
  auto get = Entry<int32_t (*)(int32_t)>(Operation::GetLastError);
  return get ? get(port_) : 0;
}

}  // namespace trelvix
