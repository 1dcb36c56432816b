#pragma once
// An AVI file written front to back: header space reserved at the start,
// chunks appended as they come (streams may start at any time), indexes and
// headers written when the file is finished. Above 1 GiB the file goes on in
// OpenDML form: further 'AVIX' RIFFs, 'ix##' standard indexes referenced by
// each stream's 'indx' super index.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vfw/AviStreamRecord.h"
#include "platform/vfw/FileSink.h"
#include "platform/vfw/OpenDmlIndex.h"
#include "platform/vfw/Vfw.h"

namespace vfw {

class AviFileWriter {
 public:
  // Size of one RIFF (the first one and every 'AVIX'), indexes included.
  static constexpr uint64_t kRiffLimit = uint64_t(1) << 30;
  // A stream's chunks per 'ix##' before a new one is started.
  static constexpr size_t kStandardIndexEntries = 65536;
  // Largest single chunk.
  static constexpr uint32_t kMaxChunk = 256u << 20;

  // riffLimit: tests shrink it to reach the OpenDML form with small files.
  explicit AviFileWriter(uint64_t riffLimit = kRiffLimit) : riffLimit_(riffLimit) {}

  // createNew: fail (errno EEXIST) instead of truncating an existing file.
  HRESULT Open(const std::string& path, bool createNew = false);
  HRESULT CreateStream(const AVISTREAMINFOA& info, int* number);
  HRESULT SetFormat(int number, LONG position, const void* format, LONG size);
  HRESULT Write(int number, LONG start, LONG samples, const void* data, LONG size, DWORD flags,
                LONG* samplesWritten, LONG* bytesWritten);
  // Writes indexes and headers and closes the file; AVIERR_OK only when the
  // whole file reached the disk.
  HRESULT Finish();

 private:
  HRESULT AppendChunk(AviStreamRecord& s, const void* data, uint32_t size, bool key,
                      uint32_t samples);
  bool MakeRoom(const AviStreamRecord& s, uint32_t size);
  bool WriteStandardIndex(AviStreamRecord& s);
  bool EndRiff();
  bool StartExtensionRiff();
  bool PatchSize(uint64_t chunkStart);

  uint64_t riffLimit_;
  FileSink sink_;
  bool open_ = false;
  std::vector<std::unique_ptr<AviStreamRecord>> streams_;
  uint64_t headerReserve_ = 0;
  uint64_t riffStart_ = 0;  // 'RIFF' of the current RIFF
  uint64_t moviStart_ = 0;  // 'LIST' of its 'movi' list
  bool riffHasChunks_ = false;
  bool firstRiff_ = true;
  LegacyIndex legacy_;
  uint32_t firstRiffVideoFrames_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace vfw
