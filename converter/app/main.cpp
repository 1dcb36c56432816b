// trelvix: converts CCTV recorder files to AVI.
//   trelvix                    the window interface (needs a display)
//   trelvix RECORDING [OUT]    converts one recording
//   trelvix BATCH.ini          converts the folder a batch file names (in the
//                              window interface when there is a display)
//   trelvix --probe PATH...    says what each file is
//   trelvix --jobs N ...       converts a batch or recordings N at a time
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "converter/app/HeadlessRun.h"
#include "converter/app/ProbeReport.h"
#include "converter/config/CommandLine.h"
#include "converter/config/Settings.h"
#include "converter/ui/FrameWindow.h"

namespace {

using namespace trelvix;

// Printed unchanged for --help or -h. It describes behaviour carried out by the runners, parser
// and settings code rather than here, so changing any mode, exit status or batch-file word means
// changing this text with it.
const char kUsage[] =
    "usage: trelvix RECORDING [OUTPUT]\n"
    "       trelvix BATCH.ini\n"
    "       trelvix --jobs N BATCH.ini | --jobs N RECORDING...\n"
    "       trelvix --probe [--json] PATH...\n"
    "       trelvix --help | --version\n"
    "\n"
    "Converts a CCTV recorder file to an AVI file (Microsoft MPEG-4 video).\n"
    "\n"
    "  RECORDING [OUTPUT]  converts one recording. OUTPUT gets \".avi\" appended\n"
    "                      unless it ends in \"avi\" (any case); an existing folder\n"
    "                      receives NAME.avi; without OUTPUT the result is\n"
    "                      RECORDING.avi. OUTPUT must be a regular file or a new\n"
    "                      file in an existing folder (never a device or a pipe).\n"
    "                      An existing result is always overwritten (this mode\n"
    "                      writes what it is told); \"On Destination Exist\" and\n"
    "                      \"Delete Source\" apply to batch runs only.\n"
    "  BATCH.ini           a batch file (any name ending in \"ini\"): section\n"
    "                      [Batch Convert Setting] with \"Source Path\" (a folder and\n"
    "                      a pattern, such as /recordings/*.264), \"Destination Path\",\n"
    "                      \"Convert Audio\", \"On DestFile Exist\", \"Delete Source File\"...\n"
    "                      Words match in any case (Yes, no, SKIP); an unknown word\n"
    "                      refuses the file. The destination folder is the part of\n"
    "                      \"Destination Path\" before its last /: write /data/out/ for\n"
    "                      /data/out (/data/out means /data, and a line says so).\n"
    "                      \"On DestFile Exist=Rename\" skips existing outputs like\n"
    "                      \"Skip\"; no other name is made. AVI files that another\n"
    "                      file of the folder is converted to (an earlier run's\n"
    "                      outputs) are left out. No two recordings write one\n"
    "                      file and no recording of the run is written over: the\n"
    "                      second cam1 gets \"cam1 (2).avi\", and a line says so.\n"
    "  --jobs N            up to N conversions at once (1 to 64), each in a process\n"
    "                      of its own, with one combined progress line. With a\n"
    "                      batch file its rules apply as in a run without --jobs;\n"
    "                      recordings are each written to RECORDING.avi. The exit\n"
    "                      status is the worst job's.\n"
    "  --probe PATH...     converts nothing: one line per file (folders are searched\n"
    "                      recursively, in name order), tab-separated: path,\n"
    "                      \"accepted\" or why not, kind[/variant], FormatId, format,\n"
    "                      WIDTHxHEIGHT, sound or \"no sound\", frames, duration in\n"
    "                      seconds; \"-\" where unknown (frames and duration when the\n"
    "                      index takes under 5 seconds). Tabs, newlines and\n"
    "                      backslashes in paths are written \\t, \\n and \\\\.\n"
    "                      --json prints one JSON object per line instead. Exit\n"
    "                      status 1 when a PATH is missing or unreadable.\n"
    "  without arguments   the window interface, which needs a display.\n"
    "\n"
    "With a display (DISPLAY or WAYLAND_DISPLAY set), BATCH.ini runs in the window\n"
    "interface: a tray icon (\"Show Tray Icon\"), the main window only with \"Show\n"
    "Main Window=Yes\", and the program ends by itself only with \"Exit On\n"
    "Complete=Yes\". Unset DISPLAY and WAYLAND_DISPLAY for the console run.\n"
    "\n"
    "Each AVI file is written under a hidden name in its folder\n"
    "(.NAME.avi.trelvix-XXXXXX) and renamed to NAME.avi only when it is complete:\n"
    "an existing NAME.avi stays as it was until then, and when the conversion\n"
    "fails. On SIGINT (Ctrl-C) or SIGTERM the current conversion stops, what it\n"
    "wrote is kept, playable, as NAME.partial.avi (removed when it holds no\n"
    "picture), no further recording is started and a line says what was kept.\n"
    "A .partial.avi is never taken for a finished output: \"On DestFile\n"
    "Exist=Skip\" converts its recording again (the complete output then\n"
    "replaces it), and batch runs leave .partial.avi and hidden .trelvix- files\n"
    "out. A second signal ends trelvix at once.\n"
    "\n"
    "Settings are read from $XDG_CONFIG_HOME/trelvix/Converter.ini\n"
    "(~/.config/trelvix/Converter.ini), section [Setting]; when that is not a\n"
    "regular file, a line says so and the defaults apply.\n"
    "Messages go to standard error, one line each, starting with \"trelvix: \".\n"
    "Exit status: 0 all converted (or skipped), 1 a conversion failed,\n"
    "2 refused before converting: unknown option, extra argument, missing or\n"
    "unusable RECORDING or OUTPUT, or a batch file that names a missing folder\n"
    "or holds an unknown word; 3 converted with losses: damaged data was\n"
    "skipped in a recording (a line says how much and where) and no conversion\n"
    "failed; 130 interrupted by SIGINT, 143 by SIGTERM. \"Delete Source\" never\n"
    "deletes a recording converted with losses.\n";

// True only when DISPLAY or WAYLAND_DISPLAY holds a non-empty value. A variable set to the empty
// string counts as no display, so "DISPLAY= trelvix BATCH.ini" with WAYLAND_DISPLAY unset runs on
// the console.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The path taken when no mode is given: the window interface with a display, otherwise a message
// on standard error that points to the command-line forms.
int Interactive(int& argc, char** argv, Settings& settings) {
  if (HasDisplay()) return ui::RunWindows(argc, argv, settings);
  std::fputs(
      "trelvix: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); the window\n"
      "interface needs one. Convert from the command line instead:\n"
      "  trelvix RECORDING [OUTPUT.avi]\n"
      "  trelvix BATCH.ini\n"
      "See trelvix --help.\n",
      stderr);
  // Ending with the same status as a refused command line means a script sees a refusal, not
  // success, when the window interface could not start.
  return kExitRejected;
}

}  // namespace

// Dispatches the process. --help, -h and --version count only as the first argument and are
// checked before any parsing, so they succeed even when followed by arguments that
// ParseCommandLine would refuse.
int main(int argc, char** argv) {
  // Drops the program name. With no arguments, args is empty and both checks below fall through to
  // parsing.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help goes to standard output and ends with the success status. Refusals, by contrast, go to
  // standard error.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("trelvix %s\n", TRELVIX_VERSION);
    return kExitOk;
  }

  // The program reports failures itself, one line each; the codec
  // libraries' own remarks (clipped coefficients, damaged frames) stay out.
  av_log_set_level(AV_LOG_QUIET);

  // Parsing only sorts the arguments into a mode. A refusal carries its own text and ends the run
  // before settings or any batch file are read.
  const CommandLine commandLine = ParseCommandLine(args);
  if (commandLine.mode == StartMode::Exit) {
    std::fprintf(stderr, "trelvix: %s\n", commandLine.refusal.c_str());
    return kExitRejected;
  }
  // Probing needs no settings, so it returns before Converter.ini is read and never warns about
  // it. Its status is RunProbe's own 0 or 1.
  if (commandLine.mode == StartMode::Probe) return RunProbe(commandLine.paths, commandLine.json);

  // A child of a parallel run: its parent has said all this once.
  const bool child = commandLine.mode == StartMode::BatchJob;
  // A missing or unusable settings file is not fatal: LoadSettings fills settingsWarning and the
  // defaults apply. A child of a parallel run stays silent, so the warning appears once rather
  // than once per job.
  std::string settingsWarning;
  Settings settings = LoadSettings(SettingsFilePath(), &settingsWarning);
  if (!settingsWarning.empty() && !child) std::fprintf(stderr, "trelvix: %s\n", settingsWarning.c_str());
  BatchFileReport batchReport;
  // The batch file, when one is named, is applied on top of the loaded settings. A refusal ends
  // the run with the rejected status in every mode, a child included.
  if (!ApplyCommandLine(commandLine, settings, &batchReport)) {
    std::fprintf(stderr, "trelvix: batch file %s refused: %s\n", commandLine.batchFile.c_str(),
                 batchReport.refusal.c_str());
    return kExitRejected;
  }
  // Notes about the batch file are printed only outside a child, for the same reason as the
  // settings warning.
  if (!child)
    for (const std::string& note : batchReport.notes) std::fprintf(stderr, "trelvix: %s\n", note.c_str());
  // Each runner's return value becomes the process exit status unchanged.
  switch (commandLine.mode) {
    case StartMode::SingleFile:
      return RunSingleFile(settings);
    // The same batch file runs in the window interface or on the console depending only on the
    // environment checked by HasDisplay, not on any argument.
    case StartMode::Batch:
      // On a desktop the run shows in the tray and the main window as the
      // batch file says; without a display it reports on the console.
      return HasDisplay() ? ui::RunWindows(argc, argv, settings) : RunBatch(settings);
    // One job of a parallel run: it converts only the source and destination that its own command
    // line names.
    case StartMode::BatchJob:
      return RunBatchJob(settings, commandLine.source, commandLine.destination);
    // Both the batch file and the recording paths are passed through, with jobs as the N given to
    // --jobs.
    case StartMode::Parallel:
      return RunParallel(settings, commandLine.batchFile, commandLine.paths, commandLine.jobs);
    // Any mode not handled above, such as a start with no arguments, goes to the window interface
    // or is refused when there is no display.
    default:
      return Interactive(argc, argv, settings);
  }
}
