// AVIFile entry points: handles with Windows' reference counting over the
// AviFileWriter. Each stream holds a reference to its file; the last release
// finishes the file.
#include <memory>
#include <mutex>

#include "platform/vfw/AviFileWriter.h"
#include "platform/vfw/Vfw.h"

namespace vfw {

// A stream handle stays owned by its file's streams vector. Releasing it only marks it and drops
// one file reference, and its memory goes when the file is deleted.
struct IAVIStream {
  IAVIFile* file = nullptr;
  int number = 0;
  bool released = false;
};

// references starts at 1 for the AVIFileOpen caller and grows by one per stream. lock guards the
// writer and the counter.
struct IAVIFile {
  std::mutex lock;
  AviFileWriter writer;
  ULONG references = 1;
  std::vector<std::unique_ptr<IAVIStream>> streams;
};

namespace {

// Drops one reference; the last one finishes and frees the file.
ULONG ReleaseReference(IAVIFile* file) {
  // The count changes under the lock, but finishing and deleting happen outside it, once the last
  // holder is gone. A failed finish returns AVIERR_FILEWRITE instead of zero.
  ULONG remaining;
  {
    std::lock_guard<std::mutex> guard(file->lock);
    remaining = --file->references;
  }
  if (remaining > 0) return remaining;
  HRESULT hr = file->writer.Finish();
  delete file;
  return hr == AVIERR_OK ? 0 : ULONG(AVIERR_FILEWRITE);
}

}  // namespace

// No process-wide state exists to set up or tear down.
void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpen(PAVIFILE* ppfile, const char* path, UINT mode, void* handler) {
  if (!ppfile) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (!path || handler) return AVIERR_BADPARAM;
  // Only create-and-write is supported; OF_CREATE_NEW makes the open fail rather than truncate an
  // existing file.
  if ((mode & (OF_CREATE | OF_WRITE)) != (OF_CREATE | OF_WRITE)) return AVIERR_UNSUPPORTED;
  auto file = std::make_unique<IAVIFile>();
  HRESULT hr = file->writer.Open(path, (mode & OF_CREATE_NEW) != 0);
  if (hr != AVIERR_OK) {
    file->writer.Finish();
    return hr;
  }
  *ppfile = file.release();
  return AVIERR_OK;
}

HRESULT AVIFileCreateStream(PAVIFILE pfile, PAVISTREAM* ppavi, AVISTREAMINFOA* psi) {
  if (!ppavi) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  if (!pfile) return AVIERR_BADHANDLE;
  if (!psi) return AVIERR_BADPARAM;
  std::lock_guard<std::mutex> guard(pfile->lock);
  int number = 0;
  // number is the writer's index for this stream and is used by every later call on the handle.
  HRESULT hr = pfile->writer.CreateStream(*psi, &number);
  if (hr != AVIERR_OK) return hr;
  auto stream = std::make_unique<IAVIStream>();
  stream->file = pfile;
  stream->number = number;
  *ppavi = stream.get();
  pfile->streams.push_back(std::move(stream));
  // Each stream holds the file open. Example: a file with two streams goes from 1 to 3 references
  // and is finished on the third release.
  ++pfile->references;
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, void* lpFormat, LONG cbFormat) {
  if (!pavi || pavi->released) return AVIERR_BADHANDLE;
  std::lock_guard<std::mutex> guard(pavi->file->lock);
  return pavi->file->writer.SetFormat(pavi->number, lPos, lpFormat, cbFormat);
}

HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, void* lpBuffer, LONG cbBuffer,
                       DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten) {
  if (!pavi || pavi->released) return AVIERR_BADHANDLE;
  std::lock_guard<std::mutex> guard(pavi->file->lock);
  return pavi->file->writer.Write(pavi->number, lStart, lSamples, lpBuffer, cbBuffer, dwFlags,
                                  plSampWritten, plBytesWritten);
}

ULONG AVIStreamRelease(PAVISTREAM pavi) {
  // The flag makes a second release of the same stream a no-op returning 0, so it cannot drop the
  // file's count twice.
  if (!pavi || pavi->released) return 0;
  pavi->released = true;
  return ReleaseReference(pavi->file);
}

ULONG AVIFileRelease(PAVIFILE pfile) {
  if (!pfile) return 0;
  return ReleaseReference(pfile);
}

}  // namespace vfw
