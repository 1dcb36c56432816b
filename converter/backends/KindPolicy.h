#pragma once
// What the conversion does differently for one kind of playback library:
// which notices it registers, whether it waits for the library's index, the
// sound and speed calls around Play, how the job ends and what the frame
// intake does with the pictures. Every kind's column carries one; a variant
// that differs has a row of its own. The runner and the intake read these
// flags and never test a kind themselves.
#include <cstdint>
#include <span>

#include "converter/backends/BackendKind.h"

namespace trelvix {

// A sound call made around Play.
enum class SoundSwitch : uint8_t {
  None,
  PlaySound,  // the library decodes sound only while it is switched on
  StopSound,  // keep the library silent (a side reader supplies the sound)
};

struct KindPolicy {
  // --- Job start --------------------------------------------------------
  // Register the index-complete callback before OpenFile.
  bool indexCallback = false;
  // The library forgets the end message and the index callback at OpenFile:
  // register both again after it.
  bool renewNoticesAfterOpen = false;
  // Wait (up to the runner's index wait) for the index before the frame total
  // is taken.
  bool waitForIndex = false;
  // A second reader over the source supplies the sound and follows every
  // picture the library delivers.
  bool sideAudioReader = false;
  SoundSwitch soundBeforePlay = SoundSwitch::None;  // not on the command line
  SoundSwitch soundAfterPlay = SoundSwitch::None;   // PlaySound not on the command line
  bool fastAfterPlay = false;                       // one Fast call after Play
  // The maker's own AVI converter does the whole job; nothing is played.
  bool makerConverter = false;

  // --- Job end ------------------------------------------------------------
  // The library is released only at the next job's start (after a rest of
  // 100 ms): a finished job is only stopped, its file stays open, and end
  // messages within 200 ms start the next job once.
  bool releaseAtNextStart = false;
  // Stop the intake before the library's Stop, so that a late picture is not written.
  bool stopIntakeBeforeStop = false;
  // An end message with wParam 0 is not the end.
  bool ignoreEndWithoutPort = false;
  // An end message with 2 in the high 16 bits of wParam is the index notice.
  bool indexNoticeInEndMessage = false;
  // The end message's lParam reports damaged data the library's index
  // skipped: 0 none, else (first skipped byte / 1024) << 32 | skipped KB.
  // Other libraries' lParam means nothing here.
  bool endMessageReportsDamage = false;

  // --- Frame intake -----------------------------------------------------
  bool dropFirstPicture = false;    // the first picture of a job is never written
  bool frameRateFromIndex = false;  // the output frame rate comes from the index, not the pictures
  bool type3IsYV12 = false;         // frame type 3 is described as "YV12" rather than "I420"

  // --- Sound (audio path; HK, NH, HE, GV, TM) -----------------------------
  // Sound of frame type 101 carries its sample rate in the frame-rate word
  // (16000 Hz when that is 0).
  bool soundRateInFrameRate = false;
  // Every sound block is 16-bit PCM at 8000 Hz (frame type 100), whatever
  // type the library gives.
  bool soundAlwaysType100 = false;
  // Sound blocks are written this many bytes long, whatever size the library
  // reports (a shorter block is padded with silence); 0: the reported size.
  int32_t soundBlockBytes = 0;
  // The side reader's format record is written as it is: no conversion, no
  // amplification.
  bool sideSoundAsIs = false;
  // After each picture the side reader's sound is read up to the next
  // picture record (and dropped when the job writes no sound), not one
  // record per picture.
  bool sideSoundUntilPicture = false;
};

// A policy that replaces the column's own for one variant.
struct VariantPolicy {
  BackendVariant variant;
  KindPolicy policy;
};

}  // namespace trelvix
