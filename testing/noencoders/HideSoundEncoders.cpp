// Preloaded into trelvix (LD_PRELOAD), it hides the three sound encoders the
// compressed sound formats need, as on a machine whose libavcodec lacks them.
// Every other encoder is looked up in libavcodec as usual.
#include <dlfcn.h>

#include <cstring>

struct AVCodec;

extern "C" __attribute__((visibility("default"))) const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  static const char* const kHidden[] = {"libmp3lame", "adpcm_ms", "adpcm_ima_wav"};
  for (const char* hidden : kHidden)
    if (name != nullptr && std::strcmp(name, hidden) == 0) return nullptr;
  using Lookup = const AVCodec* (*)(const char*);
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name"));
  return next != nullptr ? next(name) : nullptr;
}
