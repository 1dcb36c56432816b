// Kind TM: "Tm4PlaySDK.dll". Every call takes the instance that OpenFile
// creates rather than a port. The library has no decode callback: its
// pictures are captured on their way to its decoder module (CaptureDetour),
// from the handle the decoder was opened with for this file. It has no index
// callback either: a thread waits until the library can seek and then calls
// the index callback itself.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "converter/backends/BackendTable.h"
#include "converter/backends/CaptureDetour.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/JpTmRecords.h"
#include "converter/backends/PlayerBackend.h"
#include "platform/ByteOrder.h"

namespace trelvix {

namespace {

using Instance = void*;
// Fast and Slow step the speed by 2 and 0.5 within these bounds: 1, 2, 4, 8 going up and 1, 0.5,
// 0.25, 0.125 going down. A further step returns 0 without a call.
constexpr double kFastestSpeed = 8.0;
constexpr double kSlowestSpeed = 0.125;

// Attach puts this per-attach state into the backend's own slot, and State() finds it there. The
// destructor stops the index thread, which holds a reference to this object, so the thread never
// outlives it.
struct TmState : KindOwnState {
  ~TmState() override { StopIndexEmulation(); }
  // Sets the stop flag, joins any running thread, then clears the flag so that the thread of the
  // next StartIndexEmulation is not stopped at once.
  void StopIndexEmulation() {
    stopIndex.store(true);
    if (indexThread.joinable()) indexThread.join();
    stopIndex.store(false);
  }

  CaptureDetourUse capture;
  // Held while the library is attached, as its binding always has; the
  // library is never given it.
  std::vector<uint8_t> workBuffer = std::vector<uint8_t>(size_t(kTmWorkBufferSize));
  // Null whenever no file is open; CallWithInstance returns 0 while it is null.
  Instance instance = nullptr;
  void* captureHandle = nullptr;  // the decoder handle of the open file
  // Speed multiplier; Play and Keep put it back to 1.
  double speed = 1.0;
  // OpenFile writes it from the file head and the index thread from GetFileTime. SetPlayPos and
  // the time queries read it on the caller's thread, hence atomic.
  std::atomic<uint32_t> lengthMs{0};
  // SetFileRefCallBack stores it on the caller's thread and the index thread reads it, hence
  // atomic.
  std::atomic<FileRefCallback> indexCallback{nullptr};
  std::atomic<int32_t> indexUser{0};
  std::thread indexThread;
  std::atomic<bool> stopIndex{false};
};

// Requires Attach to have run, since own is cast to TmState without a check.
TmState& State(PlayerBackend& b) { return *static_cast<TmState*>(b.State().own.get()); }

// Calls the entry of `operation` with the instance; 0 without entry or instance.
template <typename... Args>
int32_t CallWithInstance(PlayerBackend& b, Operation operation, Args... args) {
  // Entries take the instance where other kinds take a port, so the pointer type is built from the
  // arguments as given. SetVolume(b, v) calls int32_t(*)(Instance, int32_t), which is why literals
  // are passed as int32_t(1).
  auto entry = b.Entry<int32_t (*)(Instance, Args...)>(operation);
  const Instance instance = State(b).instance;
  return entry && instance ? entry(instance, args...) : 0;
}

int32_t Attach(PlayerBackend& b, platform::WindowHandle) {
  auto state = std::make_unique<TmState>();
  // The capture is taken on the loaded module before the state is installed; Detach drops it.
  state->capture.Take(b.Module());
  b.State().own = std::move(state);
  return 1;
}

// When the library is kept, the speed restarts at 1 and the new window is recorded on the backend;
// OpenFile hands b.VideoWindow() to the library.
void Keep(PlayerBackend& b, platform::WindowHandle window) {
  State(b).speed = 1.0;
  b.SetVideoWindow(window);
}

int32_t CloseFile(PlayerBackend& b) {
  TmState& s = State(b);
  if (!s.instance) return 0;
  // The index thread is joined before the instance is closed, since that thread polls canSeek on
  // the same instance.
  s.StopIndexEmulation();
  if (auto close = b.Entry<int32_t (*)(Instance)>(Operation::CloseFile)) close(s.instance);
  // ReleaseInstance is given the address of the instance; the pointer is set to null afterwards
  // whether or not the entry exists.
  if (auto release = b.Special<int32_t (*)(Instance*)>(SpecialEntry::ReleaseInstance)) release(&s.instance);
  s.instance = nullptr;
  return 1;
}

// An instance left open is closed before the library goes.
void Detach(PlayerBackend& b) {
  CloseFile(b);
  State(b).capture.Drop();
}

// Emulates the index callback. canSeek is called once here; the thread then polls it every
// millisecond until it returns nonzero or a stop is asked. On success it stores the library's
// length, which replaces the length from the file head, and calls the stored callback with the
// port and user current at that moment. Without CanSeekFrameMS no thread starts and the callback
// never fires.
void StartIndexEmulation(PlayerBackend& b) {
  TmState& s = State(b);
  auto canSeek = b.Special<int32_t (*)(Instance)>(SpecialEntry::CanSeekFrameMS);
  if (!canSeek) return;
  canSeek(s.instance);
  auto length = b.Entry<uint32_t (*)(Instance)>(Operation::GetFileTime);
  // Instance and port are copied into the thread, while s is captured by reference; CloseFile and
  // the destructor join before s or the instance goes away.
  s.indexThread = std::thread([&s, canSeek, length, instance = s.instance, port = b.Port()] {
    while (!s.stopIndex.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (canSeek(instance)) break;
    }
    // A stop that arrives after the seek check succeeded still wins here, so no callback follows a
    // close.
    if (s.stopIndex.load()) return;
    if (length) s.lengthMs.store(length(instance));
    if (const FileRefCallback callback = s.indexCallback.load()) callback(port, s.indexUser.load());
  });
}

// Each open makes a new instance after closing the previous one, and needs both CreateInstance and
// the OpenFile entry. A failed open returns 0 with the new instance still held until the next
// CloseFile or Detach.
int32_t OpenFile(PlayerBackend& b, const char* path) {
  auto create = b.Special<Instance (*)()>(SpecialEntry::CreateInstance);
  auto open = b.Entry<int32_t (*)(Instance, const char*, void*, void*, uint32_t)>(Operation::OpenFile);
  if (!create || !open) return 0;
  TmState& s = State(b);
  CloseFile(b);
  s.instance = create();
  const int32_t result = open(s.instance, path, b.VideoWindow(), b.NotifyWindow(), b.NotifyMessage());
  if (!result) return 0;
  // Read right after the open, so the handle is the one the decoder was created with for this
  // file; SetDecCallBack hands it to the capture.
  s.captureHandle = CaptureDetour::LastCreatedHandle();
  if (auto head = b.Special<int32_t (*)(Instance, uint8_t*)>(SpecialEntry::GetFileHead)) {
    uint8_t fileHead[kTmFileHeadSize] = {};
    head(s.instance, fileHead);
    // A first length, read little-endian at a fixed offset in the head, so seeks and time queries
    // have a value before the index thread refreshes it.
    s.lengthMs.store(bytes::U32LE(fileHead + kTmFileHeadLengthOffset));
  }
  StartIndexEmulation(b);
  return result;
}

int32_t Play(PlayerBackend& b) {
  State(b).speed = 1.0;
  return CallWithInstance(b, Operation::Play);
}

int32_t Stop(PlayerBackend& b) {
  // Capture for the port is cleared before the library stops, so no picture is passed on after
  // Stop.
  CaptureDetour::SetCapture(b.Port(), nullptr);
  return CallWithInstance(b, Operation::Stop);
}

int32_t Pause(PlayerBackend& b, int32_t pause) {
  return CallWithInstance(b, pause ? Operation::Pause : Operation::Play);
}

int32_t ChangeSpeed(PlayerBackend& b, double by) {
  TmState& s = State(b);
  auto multiple = b.Special<int32_t (*)(Instance, int32_t)>(SpecialEntry::SetMultiplePlay);
  auto play = b.Special<int32_t (*)(Instance, double)>(SpecialEntry::MultiplePlay);
  if (!s.instance || !multiple || !play) return 0;
  s.speed *= by;
  multiple(s.instance, 1);
  return play(s.instance, s.speed);
}

int32_t Fast(PlayerBackend& b) { return State(b).speed < kFastestSpeed ? ChangeSpeed(b, 2.0) : 0; }
int32_t Slow(PlayerBackend& b) { return State(b).speed > kSlowestSpeed ? ChangeSpeed(b, 0.5) : 0; }

int32_t SetVolume(PlayerBackend& b, int32_t volume) { return CallWithInstance(b, Operation::SetVolume, volume); }
// PlaySound and StopSound both resolve to TM4KFILEPLAYER_Listen and are told apart by 1 or 0.
int32_t PlaySound(PlayerBackend& b) { return CallWithInstance(b, Operation::PlaySound, int32_t(1)); }
int32_t StopSound(PlayerBackend& b) {
  CallWithInstance(b, Operation::StopSound, int32_t(0));
  return 0;
}

// Binds this port's capture to the decoder handle of the open file, then registers the converter's
// callback; returns 1 in every case.
int32_t SetDecCallBack(PlayerBackend& b, DecodeCallback callback) {
  CaptureDetour::SetCapture(b.Port(), State(b).captureHandle);
  SetRegisteredDecodeCallback(callback);
  return 1;
}

int32_t SetFileRefCallBack(PlayerBackend& b, FileRefCallback callback, int32_t user) {
  TmState& s = State(b);
  // The user is stored before the callback, and the index thread loads the callback first, so it
  // sees the user that goes with it.
  s.indexUser.store(user);
  s.indexCallback.store(callback);
  return 1;
}

int32_t RefreshPlay(PlayerBackend& b) { return CallWithInstance(b, Operation::RefreshPlay); }
int32_t SetCurrentFrameNum(PlayerBackend& b, int32_t frame) {
  return CallWithInstance(b, Operation::SetCurrentFrameNum, frame);
}
// The library seeks in whole seconds.
int32_t SetPlayPos(PlayerBackend& b, float position) {
  // Converts the fraction to whole seconds of the cached length: 90500 ms at 0.5 gives 45.25, sent
  // as 45. With no length known, every seek goes to 0.
  const double seconds = double(State(b).lengthMs.load()) * double(position) * 0.001;
  return CallWithInstance(b, Operation::SetPlayPos, int32_t(seconds));
}
int32_t GetFileTotalFrames(PlayerBackend& b) { return CallWithInstance(b, Operation::GetFileTotalFrames); }
// Both time queries read the cached length, not the library: 90500 ms gives 90 here and 90500 from
// GetFileTimeMs.
int32_t GetFileTime(PlayerBackend& b) { return int32_t(State(b).lengthMs.load() / 1000); }
int32_t GetFileTimeMs(PlayerBackend& b) { return int32_t(State(b).lengthMs.load()); }

constexpr KindHooks kTmHooks{
    .attach = &Attach,
    .detach = &Detach,
    .openFile = &OpenFile,
    .play = &Play,
    .stop = &Stop,
    .pause = &Pause,
    .fast = &Fast,
    .slow = &Slow,
    .setVolume = &SetVolume,
    .playSound = &PlaySound,
    .stopSound = &StopSound,
    .setDecCallBack = &SetDecCallBack,
    .setPlayPos = &SetPlayPos,
    .getFileTotalFrames = &GetFileTotalFrames,
    .getFileTime = &GetFileTime,
    .getFileTimeMs = &GetFileTimeMs,
    .keep = &Keep,
    .closeFile = &CloseFile,
    .setFileRefCallBack = &SetFileRefCallBack,
    .refreshPlay = &RefreshPlay,
    .setCurrentFrameNum = &SetCurrentFrameNum,
};

}  // namespace

// PlaySound and StopSound share one export. The table lists no Fast, Slow or index-callback
// entries: speed goes through the MultiplePlay special pair, and the index callback is emulated by
// a thread.
constinit const BackendColumn kTm4PlayColumn{
    .kind = kKindTM,
    .library = "Tm4PlaySDK.dll",
    .entries = Entries({
        {Operation::OpenFile, "TM4KFILEPLAYER_OpenTM4File"},
        {Operation::CloseFile, "TM4KFILEPLAYER_CloseTM4File"},
        {Operation::Play, "TM4KFILEPLAYER_Play"},
        {Operation::Stop, "TM4KFILEPLAYER_Stop"},
        {Operation::Pause, "TM4KFILEPLAYER_Pause"},
        {Operation::SetVolume, "TM4KFILEPLAYER_SetVolume"},
        {Operation::PlaySound, "TM4KFILEPLAYER_Listen"},
        {Operation::StopSound, "TM4KFILEPLAYER_Listen"},
        {Operation::RefreshPlay, "TM4KFILEPLAYER_UpdateBounds"},
        {Operation::SetCurrentFrameNum, "TM4KFILEPLAYER_SeekFrame"},
        {Operation::SetPlayPos, "TM4KFILEPLAYER_SeekFile"},
        {Operation::GetFileTotalFrames, "TM4KFILEPLAYER_GetFrameCount"},
        {Operation::GetFileTime, "TM4KFILEPLAYER_GetLengthMilliSeconds"},
    }),
    .specialEntries = SpecialEntries({
        {SpecialEntry::CreateInstance, "TM4KFILEPLAYER_CreateInstance"},
        {SpecialEntry::ReleaseInstance, "TM4KFILEPLAYER_ReleaseInstance"},
        {SpecialEntry::CanSeekFrameMS, "TM4KFILEPLAYER_CanSeekFrameMS"},
        {SpecialEntry::GetFileHead, "TM4KFILEPLAYER_GetFileHead"},
        {SpecialEntry::SetMultiplePlay, "TM4KFILEPLAYER_SetMultiplePlay"},
        {SpecialEntry::MultiplePlay, "TM4KFILEPLAYER_MultiplePlay"},
    }),
    .reattach = ReattachPolicy::Keep,
    .policy = {.indexCallback = true,
               .waitForIndex = true,
               .sideAudioReader = true,
               .fastAfterPlay = true,
               .stopIntakeBeforeStop = true,
               .ignoreEndWithoutPort = true,
               .dropFirstPicture = true,
               .sideSoundAsIs = true},
    .hooks = kTmHooks,
};

}  // namespace trelvix
