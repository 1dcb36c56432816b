// A shared library named like the in-house playback library but without any of its entries.
extern "C" int NotThePlaybackLibrary() { return 0; }
