/*
 * Looks up back ends in a fixed list of per-kind columns. Each column carries a default library,
 * entry-point names and a policy, plus per-variant lists that override them. FindColumn picks a
 * column by kind, skipping null entries, and the lookups then scan that column's overrides before
 * falling back to its defaults.
 */
#include "converter/backends/BackendTable.h"

namespace trelvix {

namespace {
// Makers' columns join this list as they are added.
constexpr const BackendColumn* kColumns[] = {
    &kPlayCtrlColumn, &kQuorbelColumn, &kDhplayColumn,
    // --- HE, HB, TE, JV
    &kMp4PlayColumn, &kHbPlayColumn, &kPlaySdkColumn, &kJvsdkpColumn,
    // --- TK, YH, LM
    &kTkPlayerColumn, &kTmdecColumn, &kLmPlayerColumn,
    // --- JP, GV, TM
    &kJpPlayApiColumn, &kGvPlayColumn, &kTm4PlayColumn,
};

// Indexed by the numeric value of Operation, so this order must follow the Operation enumeration.
constexpr const char* kOperationNames[kOperationCount] = {
    "OpenFile",       "CloseFile",          "Play",          "Stop",          "Pause",
    "Fast",           "Slow",               "SetVolume",     "PlaySound",     "StopSound",
    "SetDecCallBack", "SetDisplayCallBack", "SetFileRefCallBack", "SetFileEndMsg", "ThrowBFrameNum",
    "RefreshPlay",    "SetCurrentFrameNum", "SetPlayPos",    "GetPlayPos",    "GetFileTotalFrames",
    "GetFileTime",    "GetLastError",
};
}  // namespace

BackendTable DefaultBackendTable() { return kColumns; }

const BackendColumn* FindColumn(BackendTable table, BackendKind kind) {
  for (const BackendColumn* column : table)
    if (column && column->kind == kind) return column;
  return nullptr;
}

const char* LibraryFor(const BackendColumn& column, BackendVariant variant) {
  for (const VariantLibrary& v : column.variantLibraries)
    if (v.variant == variant) return v.library;
  return column.library;
}

// A variant entry replaces the name for that one operation only. Otherwise the name comes from the
// column's entries, indexed by the operation's number.
const char* EntryFor(const BackendColumn& column, BackendVariant variant, Operation operation) {
  for (const VariantEntry& v : column.variantEntries)
    if (v.variant == variant && v.operation == operation) return v.name;
  return column.entries[size_t(operation)];
}

KindPolicy PolicyFor(const BackendColumn& column, BackendVariant variant) {
  for (const VariantPolicy& v : column.variantPolicies)
    if (v.variant == variant) return v.policy;
  return column.policy;
}

// A kind missing from the given table is also looked up in PolicyOnlyColumns. A kind found in
// neither gets a default-constructed KindPolicy.
KindPolicy PolicyFor(BackendTable table, BackendKind kind, BackendVariant variant) {
  const BackendColumn* column = FindColumn(table, kind);
  if (column == nullptr) column = FindColumn(PolicyOnlyColumns(), kind);
  return column ? PolicyFor(*column, variant) : KindPolicy{};
}

// A value outside the name table gives "?" instead of reading past kOperationNames.
const char* OperationName(Operation operation) {
  const size_t i = size_t(operation);
  return i < kOperationCount ? kOperationNames[i] : "?";
}

}  // namespace trelvix
