// Kind QZ: the in-house library. Every entry is ours, so a library that
// lacks one is not the library we built and is refused.
#include "converter/backends/BackendTable.h"

namespace trelvix {

// GetFileTime resolves to Quorbel_GetFileDuration, and kFileTimeInMs marks its result as
// milliseconds. Opening uses the form that also passes a notify window. Pictures come as frame
// records rather than through the direct form the PlayM4 columns use. The policy asks for the
// index callback and to wait for it, and lets the end message report damage.
constinit const BackendColumn kQuorbelColumn{
    .kind = kKindQZ,
    .library = "Quorbel.dll",
    .entries = Entries({
        {Operation::OpenFile, "Quorbel_OpenFile"},
        {Operation::CloseFile, "Quorbel_CloseFile"},
        {Operation::Play, "Quorbel_Play"},
        {Operation::Stop, "Quorbel_Stop"},
        {Operation::Pause, "Quorbel_Pause"},
        {Operation::Fast, "Quorbel_Fast"},
        {Operation::Slow, "Quorbel_Slow"},
        {Operation::SetVolume, "Quorbel_SetVolume"},
        {Operation::PlaySound, "Quorbel_PlaySoundShare"},
        {Operation::StopSound, "Quorbel_StopSoundShare"},
        {Operation::SetDecCallBack, "Quorbel_SetDecCallBack"},
        {Operation::SetFileRefCallBack, "Quorbel_SetFileRefCallBack"},
        {Operation::SetFileEndMsg, "Quorbel_SetFileEndMsg"},
        {Operation::RefreshPlay, "Quorbel_RefreshPlay"},
        {Operation::SetCurrentFrameNum, "Quorbel_SetCurrentFrameNum"},
        {Operation::SetPlayPos, "Quorbel_SetPlayPos"},
        {Operation::GetPlayPos, "Quorbel_GetPlayPos"},
        {Operation::GetFileTotalFrames, "Quorbel_GetFileTotalFrames"},
        {Operation::GetFileTime, "Quorbel_GetFileDuration"},
        {Operation::GetLastError, "Quorbel_GetLastError"},
    }),
    .openForm = OpenForm::PortPathNotifyWindow,
    .decodeForm = DecodeForm::FrameRecord,
    .reattach = ReattachPolicy::Keep,
    .flags = kAllEntriesRequired | kFileTimeInMs,
    .policy = {.indexCallback = true, .waitForIndex = true, .endMessageReportsDamage = true},
};

}  // namespace trelvix
