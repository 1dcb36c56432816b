#pragma once
// The call tables of the playback libraries, as data: for each kind the
// library file, the entry name behind every uniform operation, the
// kind-specific entries, the few flags that pick a call form and the
// conversion's policy for the kind (KindPolicy). A kind is added by adding
// its column (a BackendTable<Maker>.cpp) to the list in BackendTable.cpp;
// PlayerBackend.cpp holds only the calls that differ.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "converter/backends/BackendKind.h"
#include "converter/backends/DecodeCallback.h"
#include "converter/backends/KindPolicy.h"
#include "platform/Window.h"

namespace trelvix {

// The uniform operations every playback library is driven through.
enum class Operation : uint8_t {
  OpenFile,
  CloseFile,
  Play,
  Stop,
  Pause,
  Fast,
  Slow,
  SetVolume,
  PlaySound,
  StopSound,
  SetDecCallBack,
  SetDisplayCallBack,
  SetFileRefCallBack,
  SetFileEndMsg,
  ThrowBFrameNum,
  RefreshPlay,
  SetCurrentFrameNum,
  SetPlayPos,
  GetPlayPos,
  GetFileTotalFrames,
  GetFileTime,
  GetLastError,
};
inline constexpr size_t kOperationCount = size_t(Operation::GetLastError) + 1;

// Entries that only some kinds have (player or SDK set-up, speed, extra queries).
enum class SpecialEntry : uint8_t {
  CreatePlayer,  // TK
  ReleasePlayer,
  SetDisplayMode,
  SetVideoWindow,
  SetPlaySpeed,
  RegisterAudioDecodeCallBack,
  InitialDirectDraw,  // JP
  ReleaseDirectDraw,
  Create,  // YH
  GetCurrentFrameRate,
  CreateInstance,  // TM
  ReleaseInstance,
  CanSeekFrameMS,
  GetFileHead,
  SetMultiplePlay,
  MultiplePlay,
  InitDirectX,  // LM
  ReleaseDirectX,
  SetUserControlDirectX,
  SetPlayOption,  // HB
  GetFileTimeMilliSec,
  InitSDK,  // JV
  ReleaseSDK,
};
inline constexpr size_t kSpecialEntryCount = size_t(SpecialEntry::ReleaseSDK) + 1;

// Argument lists of OpenFile.
enum class OpenForm : uint8_t {
  PortPath,              // OpenFile(port, path)
  PortPathNotifyWindow,  // OpenFile(port, path, notify window): Quorbel
};

// How the converter's DecodeCallback reaches the library.
enum class DecodeForm : uint8_t {
  Direct,        // SetDecCallBack(port, callback): the library calls the uniform form itself
  FrameRecord,   // SetDecCallBack(port, FrameRecordAdapter, reserved): DecFrameInfo records
};

// What Attach does when the same kind is attached already.
enum class ReattachPolicy : uint8_t {
  Keep,                // keep the binding, port and window
  KeepIfSameVariant,   // keep it only when the variant is unchanged
  Reload,              // always detach and bind again
};

// Small per-kind flags.
enum ColumnFlag : uint32_t {
  kAllEntriesRequired = 1u << 0,  // a missing entry fails Attach (our own library has them all)
  kFileTimeInMs = 1u << 1,        // the GetFileTime entry returns milliseconds
};

using EntryNames = std::array<const char*, kOperationCount>;
using SpecialEntryNames = std::array<const char*, kSpecialEntryCount>;

struct NamedEntry {
  Operation operation;
  const char* name;
};
struct NamedSpecialEntry {
  SpecialEntry entry;
  const char* name;
};

// A library file used instead of the column's own for one variant.
struct VariantLibrary {
  BackendVariant variant;
  const char* library;
};
// An entry name used instead of the column's own for one variant.
struct VariantEntry {
  BackendVariant variant;
  Operation operation;
  const char* name;
};

class PlayerBackend;

// Steps a kind takes its own way (player or SDK set-up, other argument lists,
// units, speed kept by the converter). Each is null for the kinds that use the
// standard call; when set, PlayerBackend's operation is the hook.
struct KindHooks {
  // After the entries are bound, with the kind, port and window stored;
  // 0 fails Attach (the hook undoes what it did itself).
  int32_t (*attach)(PlayerBackend& backend, platform::WindowHandle window) = nullptr;
  // Before the library is unloaded.
  void (*detach)(PlayerBackend& backend) = nullptr;
  int32_t (*openFile)(PlayerBackend& backend, const char* path) = nullptr;
  int32_t (*play)(PlayerBackend& backend) = nullptr;  // the video window is stored first
  int32_t (*stop)(PlayerBackend& backend) = nullptr;
  int32_t (*pause)(PlayerBackend& backend, int32_t pause) = nullptr;
  int32_t (*fast)(PlayerBackend& backend) = nullptr;
  int32_t (*slow)(PlayerBackend& backend) = nullptr;
  int32_t (*setVolume)(PlayerBackend& backend, int32_t volume) = nullptr;
  int32_t (*playSound)(PlayerBackend& backend) = nullptr;
  int32_t (*stopSound)(PlayerBackend& backend) = nullptr;
  int32_t (*setDecCallBack)(PlayerBackend& backend, DecodeCallback callback) = nullptr;
  // The notify window and message are stored first.
  int32_t (*setFileEndMsg)(PlayerBackend& backend, platform::WindowHandle window, uint32_t message) = nullptr;
  int32_t (*setPlayPos)(PlayerBackend& backend, float position) = nullptr;
  float (*getPlayPos)(PlayerBackend& backend) = nullptr;
  int32_t (*getFileTotalFrames)(PlayerBackend& backend) = nullptr;
  int32_t (*getFileTime)(PlayerBackend& backend) = nullptr;
  int32_t (*getFileTimeMs)(PlayerBackend& backend) = nullptr;
  // --- JP, GV, TM
  // Attach of the kind that is attached already, when the binding is kept.
  void (*keep)(PlayerBackend& backend, platform::WindowHandle window) = nullptr;
  int32_t (*closeFile)(PlayerBackend& backend) = nullptr;
  int32_t (*setFileRefCallBack)(PlayerBackend& backend, FileRefCallback callback, int32_t user) = nullptr;
  int32_t (*refreshPlay)(PlayerBackend& backend) = nullptr;
  int32_t (*setCurrentFrameNum)(PlayerBackend& backend, int32_t frame) = nullptr;
};

struct BackendColumn {
  BackendKind kind = 0;
  const char* library = nullptr;  // "Name.dll", loaded by the module rule
  std::span<const VariantLibrary> variantLibraries{};
  EntryNames entries{};  // null where the kind has no such operation
  std::span<const VariantEntry> variantEntries{};
  SpecialEntryNames specialEntries{};
  OpenForm openForm = OpenForm::PortPath;
  DecodeForm decodeForm = DecodeForm::Direct;
  ReattachPolicy reattach = ReattachPolicy::Keep;
  uint32_t flags = 0;
  KindPolicy policy{};
  std::span<const VariantPolicy> variantPolicies{};
  KindHooks hooks{};
};

// Builders so that a column lists its entries by operation, in any order.
constexpr EntryNames Entries(std::initializer_list<NamedEntry> list) {
  EntryNames names{};
  for (const NamedEntry& e : list) names[size_t(e.operation)] = e.name;
  return names;
}
constexpr SpecialEntryNames SpecialEntries(std::initializer_list<NamedSpecialEntry> list) {
  SpecialEntryNames names{};
  for (const NamedSpecialEntry& e : list) names[size_t(e.entry)] = e.name;
  return names;
}

// The columns a PlayerBackend binds from; tests may hand their own.
using BackendTable = std::span<const BackendColumn* const>;
BackendTable DefaultBackendTable();

const BackendColumn* FindColumn(BackendTable table, BackendKind kind);
const char* LibraryFor(const BackendColumn& column, BackendVariant variant);
const char* EntryFor(const BackendColumn& column, BackendVariant variant, Operation operation);
const char* OperationName(Operation operation);

// The conversion's policy for a kind and variant: from the kind's column in
// `table`, else from the policy-only columns of the kinds whose library is
// not bound yet; a kind found in neither gets the default (all off).
KindPolicy PolicyFor(BackendTable table, BackendKind kind, BackendVariant variant);
KindPolicy PolicyFor(const BackendColumn& column, BackendVariant variant);
// Columns that hold only a kind and its policy (library null); each moves
// into its maker's column file when that library is bound.
BackendTable PolicyOnlyColumns();

// The columns, one per kind (each in its own BackendTable<Maker>.cpp).
extern const BackendColumn kQuorbelColumn;
extern const BackendColumn kPlayCtrlColumn;  // HK
extern const BackendColumn kDhplayColumn;    // NH
// --- TK, YH, LM
extern const BackendColumn kTkPlayerColumn;  // TK
extern const BackendColumn kTmdecColumn;     // YH
extern const BackendColumn kLmPlayerColumn;  // LM
// --- HE, HB, TE, JV
extern const BackendColumn kMp4PlayColumn;  // HE
extern const BackendColumn kHbPlayColumn;   // HB
extern const BackendColumn kPlaySdkColumn;  // TE
extern const BackendColumn kJvsdkpColumn;   // JV
// --- JP, GV, TM
extern const BackendColumn kJpPlayApiColumn;  // JP
extern const BackendColumn kGvPlayColumn;     // GV
extern const BackendColumn kTm4PlayColumn;    // TM

}  // namespace trelvix
