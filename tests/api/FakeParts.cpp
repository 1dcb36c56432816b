// Stand-in parts for port tests: a trivial recording layout, its reader, decoder and picture output.
#include "tests/api/FakeParts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/ByteOrder.h"

namespace fake {
namespace {

// A recording is a 12-byte header ("QFAK", width, height) followed by 12-byte frames (stamp, key
// word, frame number), all little-endian u32.
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kFrameBytes = 12;

// Low byte first, matching bytes::U32LE.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

class Reader : public quorbel::FileReader {
 public:
  Reader(int32_t portTag, Setup& setup) : FileReader(portTag), setup_(setup) {}

 protected:
  bool ParseHeader(platform::File& file) override {
    uint8_t header[kHeaderBytes];
    // A short read or a different magic means this is not a test recording.
    if (file.ReadAt(0, header, sizeof header) != sizeof header || std::memcmp(header, "QFAK", 4) != 0) return false;
    width_ = int32_t(bytes::U32LE(header + 4));
    height_ = int32_t(bytes::U32LE(header + 8));
    // The codec kind comes from the test's setup, not from the file.
    codecKind_ = setup_.codecKind;
    return true;
  }

  void ScanFrames(platform::File& file, uint64_t fileSize) override {
    uint32_t n = 0;
    // A frame is added only if all 12 bytes fit: a file of 12 + 36 + 5 bytes gives 3 frames, and
    // the 5 trailing bytes are ignored.
    for (uint64_t offset = kHeaderBytes; offset + kFrameBytes <= fileSize; offset += kFrameBytes, ++n) {
      // indexLimit holds indexing at frame n until the test raises it; the loop checks every
      // millisecond and returns once a stop is requested.
      while (n >= setup_.indexLimit.load()) {
        if (StopRequested()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      uint8_t frame[kFrameBytes];
      if (file.ReadAt(offset, frame, sizeof frame) != sizeof frame) return;
      // The last argument is true only for frames written with key false; a false return from
      // AddOwnClockEntry ends the scan.
      if (!AddOwnClockEntry(offset, kFrameBytes, bytes::U32LE(frame), bytes::U32LE(frame + 4) == 0)) return;
    }
  }

 private:
  Setup& setup_;
};

// Pictures of the reader's size whose first four bytes carry the frame number.
class Decoder : public quorbel::VideoDecoder {
 public:
  Decoder(Setup& setup) : setup_(setup) {}
  // The buffer is sized for the layout: 64x48 takes 6144 bytes packed or 4608 as 4:2:0, filled
  // with 128; a non-positive size returns false.
  bool OpenDecoder(int32_t, int32_t width, int32_t height, const uint8_t*, int32_t) override {
    width_ = width;
    height_ = height;
    const size_t bytes = setup_.layout == quorbel::kLayoutYUYV422 ? size_t(width) * height * 2
                                                                   : size_t(width) * height * 3 / 2;
    picture_.assign(bytes, 128);
    return width > 0 && height > 0;
  }
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override {
    // A frame under 12 bytes, or a picture too small to hold the number, gives no picture.
    if (size < int32_t(kFrameBytes) || picture_.size() < 4) return nullptr;
    // The frame number is the third word, at offset 8.
    const uint32_t number = bytes::U32LE(frame + 8);
    // Every decode is logged with its thread, including those that produce no picture.
    setup_.log->With([&](Log& l) { l.decodes.push_back({number, std::this_thread::get_id()}); return 0; });
    std::optional<uint32_t> shown = number;
    // The frame numbered noPictureFor decodes to nothing.
    if (number == setup_.noPictureFor) shown.reset();
    // With holdsOne, each picture comes out one call late: decoding 0, 1, 2 shows nothing, then 0,
    // then 1, and DrainPicture then gives 2.
    if (setup_.holdsOne) std::swap(shown, held_);
    if (!shown) return nullptr;
    return Show(*shown, outSize, outWidth, outHeight, outLayout);
  }
  int32_t ReorderDepth() const override { return setup_.holdsOne ? 1 : 0; }
  const uint8_t* DrainPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) override {
    // exchange empties held_, so a second drain returns null.
    const std::optional<uint32_t> shown = std::exchange(held_, std::nullopt);
    return shown ? Show(*shown, outSize, outWidth, outHeight, outLayout) : nullptr;
  }
  // The held picture is dropped without being shown.
  void Flush() override { held_.reset(); }
  int32_t CloseDecoder() override {
    picture_ = {};
    return 0;
  }

 private:
  const uint8_t* Show(uint32_t number, int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) {
    // picture_ is reused, so a pointer returned earlier now shows the newer number.
    bytes::PutU32LE(picture_.data(), number);
    outSize = int32_t(picture_.size());
    outWidth = width_;
    outHeight = height_;
    outLayout = setup_.layout;
    return picture_.data();
  }

  Setup& setup_;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> picture_;
  std::optional<uint32_t> held_;
};

class Output : public quorbel::PictureOutput {
 public:
  explicit Output(Setup& setup) : setup_(setup) {}
  bool Init(platform::WindowHandle window) override {
    setup_.log->With([&](Log& l) {
      l.initWindow = window;
      return ++l.inits;
    });
    // The window and the number of calls are logged before the result chosen by the setup is
    // returned.
    return setup_.outputInitOk;
  }
  void DrawPicture(const uint8_t* bgr, size_t size, int32_t width, int32_t height, bool topRowFirst) override {
    // Touch every byte the rows are said to hold, so a short buffer shows.
    const size_t bytes = size_t(quorbel::DibConverter::RowBytes(width)) * size_t(height);
    EXPECT_EQ(size, bytes);
    copy_.assign(bgr, bgr + bytes);
    setup_.log->With([&](Log& l) {
      l.draws.push_back({width, height, topRowFirst, std::this_thread::get_id()});
      return 0;
    });
  }
  void Present() override {
    setup_.log->With([](Log& l) { return ++l.presents; });
  }
  // The file name is ignored; the result is whatever the setup chooses.
  bool SaveBitmap(const std::string&) override { return setup_.saveOk; }

 private:
  Setup& setup_;
  std::vector<uint8_t> copy_;
};

// One mutex guards both lists, which player threads fill while tests read copies of them.
std::mutex gMutex;
std::vector<Picture> gPictures;
std::vector<IndexNotice> gIndexNotices;

}  // namespace

std::vector<Frame> EvenFrames(int count, uint32_t intervalMs, int gop, uint32_t startMs) {
  std::vector<Frame> frames;
  // Keys fall on every gop-th frame from 0: count 5, interval 40, gop 2 gives stamps 0, 40, 80,
  // 120, 160 with keys at 0, 80 and 160.
  for (int i = 0; i < count; ++i) frames.push_back({startMs + uint32_t(i) * intervalMs, i % gop == 0});
  return frames;
}

void WriteRecording(const std::string& path, int width, int height, const std::vector<Frame>& frames) {
  std::vector<uint8_t> bytes = {'Q', 'F', 'A', 'K'};
  PutU32(bytes, uint32_t(width));
  PutU32(bytes, uint32_t(height));
  for (size_t i = 0; i < frames.size(); ++i) {
    PutU32(bytes, frames[i].stamp);
    PutU32(bytes, frames[i].key ? 1 : 0);
    // The third word is the frame's index, which Decoder writes into its picture.
    PutU32(bytes, uint32_t(i));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened is silently not written.
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

quorbel::PortParts MakeParts(Setup& setup) {
  quorbel::PortParts parts;
  // Every lambda holds setup by reference, so setup must outlive the parts and everything they
  // create.
  parts.createReader = [&setup](quorbel::ProbeSource& source, int32_t portTag) {
    quorbel::CreatedReader created;
    uint8_t magic[4];
    // Unrecognised unless the file starts like a test recording or
    // recognition is forced off.
    if (!setup.recognise || !source.ReadExact(0, magic, 4)) return created;
    // Only whether four bytes can be read is checked here; ParseHeader compares the magic. With
    // buildReader false the format is recognised but no reader is made.
    created.formatId = 1;
    if (setup.buildReader) created.reader = std::make_unique<Reader>(portTag, setup);
    return created;
  };
  parts.createDecoder = [&setup](int32_t) -> std::unique_ptr<quorbel::VideoDecoder> {
    if (!setup.decoder) return nullptr;
    return std::make_unique<Decoder>(setup);
  };
  parts.createOutput = [&setup]() -> std::unique_ptr<quorbel::PictureOutput> {
    // The counter rises before the check, so refused outputs are counted too.
    setup.log->With([](Log& l) { return ++l.outputsMade; });
    if (!setup.output) return nullptr;
    return std::make_unique<Output>(setup);
  };
  return parts;
}

void ResetPictures() {
  std::lock_guard lock(gMutex);
  gPictures.clear();
}

std::vector<Picture> Pictures() {
  std::lock_guard lock(gMutex);
  return gPictures;
}

void RecordPicture(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  std::lock_guard lock(gMutex);
  // The first four bytes are the frame number Decoder::Show wrote; info is copied, so the buffer
  // must hold at least four bytes and info must not be null.
  gPictures.push_back({port, bytes::U32LE(buffer), *info, size, std::this_thread::get_id()});
}

void ResetIndexNotices() {
  std::lock_guard lock(gMutex);
  gIndexNotices.clear();
}

std::vector<IndexNotice> IndexNotices() {
  std::lock_guard lock(gMutex);
  return gIndexNotices;
}

void RecordIndexNotice(int32_t port, int32_t user) {
  std::lock_guard lock(gMutex);
  // Records which port raised the notice and the user value that came with it.
  gIndexNotices.push_back({port, user});
}

}  // namespace fake
