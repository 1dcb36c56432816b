// Fuzzes the AVI file writer with random calls: streams of any kind, formats,
// frames and sound of random sizes and flags, gaps, and a small RIFF limit so
// the OpenDML extension RIFFs and their indexes are written too. Finishing
// never crashes, and a file reported complete is a chain of whole RIFFs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzSupport.h"
#include "platform/ByteOrder.h"
#include "platform/File.h"
#include "platform/vfw/AviFileWriter.h"

namespace {

// Bounds that keep one input to a few milliseconds.
constexpr int kMaxCalls = 200;
constexpr size_t kMaxChunkBytes = 8192;
constexpr vfw::LONG kMaxGap = 300;

vfw::AVISTREAMINFOA RandomStreamInfo(FuzzedDataProvider& in) {
  static constexpr vfw::DWORD kTypes[] = {vfw::streamtypeVIDEO, vfw::streamtypeAUDIO, vfw::streamtypeTEXT,
                                          vfw::streamtypeMIDI};
  vfw::AVISTREAMINFOA info{};
  info.fccType = in.ConsumeBool() ? in.ConsumeIntegral<vfw::DWORD>() : in.PickValueInArray(kTypes);
  info.fccHandler = in.ConsumeIntegral<vfw::DWORD>();
  info.dwScale = in.ConsumeIntegralInRange<vfw::DWORD>(0, 1001);
  info.dwRate = in.ConsumeIntegralInRange<vfw::DWORD>(0, 48000);
  info.dwSampleSize = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<vfw::DWORD>(0, 64);
  info.dwQuality = in.ConsumeIntegral<vfw::DWORD>();
  info.rcFrame.right = in.ConsumeIntegral<int16_t>();
  info.rcFrame.bottom = in.ConsumeIntegral<int16_t>();
  const std::string name = in.ConsumeRandomLengthString(80);
  std::memcpy(info.szName, name.data(), std::min(name.size(), sizeof(info.szName)));
  return info;
}

// Top-level chunks of the file: 'RIFF's only, each whole, ending at the end.
void CheckRiffChain(const std::string& path) {
  platform::File file;
  fuzz::Require(file.OpenRead(path), "a finished AVI cannot be opened");
  const uint64_t size = file.Size();
  uint64_t at = 0;
  while (at < size) {
    uint8_t header[12];
    fuzz::Require(file.Seek(at) && file.Read(header, 12) == 12, "a finished AVI ends inside a RIFF header");
    fuzz::Require(std::memcmp(header, "RIFF", 4) == 0, "a finished AVI holds something other than RIFFs");
    fuzz::Require(std::memcmp(header + 8, at == 0 ? "AVI " : "AVIX", 4) == 0, "a RIFF of the wrong form");
    at += 8 + uint64_t(bytes::U32LE(header + 4));
  }
  fuzz::Require(at == size, "the last RIFF of a finished AVI does not end with the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint64_t riffLimit = in.ConsumeIntegralInRange<uint64_t>(1, 1 << 20);
  const std::string path = fuzz::TempFolder() + "/out.avi";
  vfw::AviFileWriter writer(riffLimit);
  if (writer.Open(path) != vfw::AVIERR_OK) return 0;

  std::vector<uint8_t> bytes(kMaxChunkBytes);
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        int number = -1;
        (void)writer.CreateStream(RandomStreamInfo(in), &number);
        break;
      }
      case 1: {
        const int number = in.ConsumeIntegralInRange(-1, 4);
        const vfw::LONG position = in.ConsumeBool() ? 0 : in.ConsumeIntegral<vfw::LONG>();
        const std::vector<uint8_t> format = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 300));
        // The size is the caller's promise about the buffer: never above it.
        const vfw::LONG length = in.ConsumeIntegralInRange<vfw::LONG>(-1, vfw::LONG(format.size()));
        (void)writer.SetFormat(number, position, format.empty() ? nullptr : format.data(), length);
        break;
      }
      default: {
        const int number = in.ConsumeIntegralInRange(-1, 4);
        const vfw::LONG start = in.ConsumeIntegralInRange<vfw::LONG>(-1, kMaxGap);
        const vfw::LONG samples = in.ConsumeIntegralInRange<vfw::LONG>(-1, 1000);
        const vfw::LONG chunk = in.ConsumeIntegralInRange<vfw::LONG>(-1, kMaxChunkBytes);
        const vfw::DWORD flags = in.ConsumeBool() ? vfw::AVIIF_KEYFRAME : in.ConsumeIntegral<vfw::DWORD>();
        vfw::LONG samplesWritten = 0, bytesWritten = 0;
        (void)writer.Write(number, start, samples, bytes.data(), chunk, flags, &samplesWritten, &bytesWritten);
        break;
      }
    }
  }
  const vfw::HRESULT finished = writer.Finish();
  fuzz::Require(writer.Finish() != vfw::AVIERR_OK, "a writer finished twice");
  if (finished == vfw::AVIERR_OK) CheckRiffChain(path);
  return 0;
}
