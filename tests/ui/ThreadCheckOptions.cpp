// ThreadSanitizer options of the window tests. Qt is not built with the
// sanitizer: the hand-over of work between its own threads (font and image
// jobs of its thread pool) goes through synchronisation the sanitizer cannot
// see, and every allocation and copy Qt makes there is then reported as a
// race. Calls made from inside Qt's libraries are left out; our own threads
// and locks, and what our code does on the Qt thread, are still checked.
// Likewise the C library's own hand-over of a finished thread's TLS block
// to the next thread that reuses its stack (Qt's pool threads follow the
// library's playback threads here).
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "race:_dl_deallocate_tls\n";
}
