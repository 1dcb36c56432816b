/*
 * Writes one sample recording and returns the frame index a correct reader should build from it.
 * WriteRecording picks the layout for the FormatId and calls Choose before running the general and
 * layout checks. It then encodes the video, possibly fewer frames that are repeated, and plans the
 * frames in write order. Either the layout writes the whole file itself, or the frames are
 * streamed here through the layout's header, payload and trailer hooks while the index is
 * collected. Any failure after the file is opened removes the file.
 */
#include "tools/samplegen/RecordingWriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "player/readers/CodecKind.h"
#include "player/readers/ProbeOrder.h"
#include "tools/samplegen/LayoutWriter.h"

namespace samplegen {
namespace {

using layout::PlannedFrame;

// Closes the file on every early return; the normal path calls release() instead, so that fclose's
// result can be checked.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

WrittenRecording Failure(std::string error) {
  WrittenRecording r;
  r.error = std::move(error);
  return r;
}

std::string CheckOptions(const RecordingOptions& o) {
  if (o.frames < 1) return "at least one frame is needed";
  // Odd sizes too: the layouts carry the size or leave it to the stream.
  if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096)
    return "picture size must be 16 to 4096 pixels a side";
  if (o.gop < 1) return "the key frame interval must be at least 1";
  if (o.uniqueFrames < 0 || o.leadingDeltaFrames < 0) return "frame counts must not be negative";
  // Leading frames are borrowed from the first GOP's delta frames (sources 1 to gop-1), and a GOP
  // of 1 has none.
  if (o.leadingDeltaFrames > 0 && o.gop < 2) return "leading delta frames need a key frame interval above 1";
  return {};
}

// The frames in the order they are written: leading delta frames, then the
// recording, repeating the encoded GOPs when fewer were encoded.
std::vector<PlannedFrame> PlanFrames(const RecordingOptions& o, const EncodedVideo& video, int encoded) {
  std::vector<PlannedFrame> plan;
  const int total = o.leadingDeltaFrames + o.frames;
  plan.reserve(size_t(total));
  for (int n = 0; n < total; ++n) {
    PlannedFrame f;
    f.number = n;
    f.leading = n < o.leadingDeltaFrames;
    // Leading frames are delta frames of the first GOP, written out of place.
    const int source = f.leading ? 1 + n % std::min(o.gop - 1, std::max(1, encoded - 1))
                                 : (n - o.leadingDeltaFrames) % encoded;
    // f.encoded points into video.frames, so the plan must not outlive video. For example, with 3
    // leading frames, gop 12 and 24 encoded frames, frames 0-2 take sources 1, 2 and 3 (n % 11 +
    // 1) and frame 3 takes key source 0; with only 12 encoded, frame 15 takes source 0 again.
    f.encoded = &video.frames[size_t(source)];
    f.key = video.frames[size_t(source)].key;
    f.sourceIndex = source;
    // Leading frames take clock steps too, so the first recording frame is at startTimeMs +
    // leadingDeltaFrames x frameIntervalMs.
    f.time = o.startTimeMs + uint32_t(n) * o.frameIntervalMs;
    f.last = n + 1 == total;
    plan.push_back(f);
  }
  return plan;
}

}  // namespace

namespace {

// Probe rows without a factory are skipped; the order is the probe table's.
std::vector<int> RowsWith(bool (*has)(int formatId)) {
  std::vector<int> formats;
  for (const quorbel::FormatRow& row : quorbel::ProbeTable())
    if (row.factory && has(row.formatId)) formats.push_back(row.formatId);
  return formats;
}

}  // namespace

const std::vector<int>& WrittenFormats() {
  // Built once, on the first call, by constructing a layout for each probe row.
  static const std::vector<int> kFormats = RowsWith([](int id) { return layout::NewLayout(id) != nullptr; });
  return kFormats;
}

const std::vector<int>& FixedHeaderFormats() {
  static const std::vector<int> kFormats =
      RowsWith([](int id) { return layout::NewFixedHeaderLayout(id) != nullptr; });
  return kFormats;
}

bool HasOwnClock(int formatId) {
  auto l = layout::NewLayout(formatId);
  return l && l->OwnClock();
}

// A FormatId without a layout asks for a single frame.
int FewestFrames(int formatId) {
  auto l = layout::NewLayout(formatId);
  return l ? l->FewestFrames() : 1;
}

WrittenRecording WriteRecording(const RecordingOptions& o, const std::string& path) {
  std::unique_ptr<layout::Layout> lay = layout::NewLayout(o.formatId);
  if (!lay) return Failure("no layout for FormatId " + std::to_string(o.formatId));
  lay->Choose(o);
  if (std::string e = CheckOptions(o); !e.empty()) return Failure(e);
  if (std::string e = lay->Check(o); !e.empty()) return Failure(e);
  if (o.frames < lay->FewestFrames())
    return Failure("FormatId " + std::to_string(o.formatId) + " needs at least " +
                   std::to_string(lay->FewestFrames()) + " frames to be recognised");

  EncodeOptions enc;
  enc.codec = lay->EncoderCodec();
  enc.width = o.width;
  enc.height = o.height;
  enc.gop = o.gop;
  enc.bFrames = o.bFrames;
  enc.frames = o.frames;
  // Rounded up to whole GOPs: uniqueFrames 5 with gop 12 and frames 25 encodes 12 frames, and
  // PlanFrames repeats them.
  if (o.uniqueFrames > 0 && o.uniqueFrames < o.frames)
    enc.frames = std::min(o.frames, (o.uniqueFrames + o.gop - 1) / o.gop * o.gop);
  // A key frame plus at least one delta frame, since leading frames borrow delta sources.
  if (o.leadingDeltaFrames > 0) enc.frames = std::max(enc.frames, 2);
  enc.keepSources = o.keepSources;
  lay->TuneEncoder(o, enc);
  EncodedVideo video = EncodeVideo(enc);
  if (!video.error.empty()) return Failure(video.error);
  // PlanFrames starts the recording at source 0, so that source must be a key frame.
  if (video.frames.empty() || !video.frames[0].key) return Failure("the encoder did not start with a key frame");

  std::vector<PlannedFrame> plan = PlanFrames(o, video, enc.frames);
  WrittenRecording r;
  r.codecKind = lay->CodecKind();
  r.ownClock = lay->OwnClock();
  r.dated = lay->Dated();
  lay->ReportedSize(o, r.width, r.height);
  // True means the layout has handled the file itself, including on failure; otherwise the frames
  // are streamed below.
  if (lay->WriteWholeFile(o, plan, path, r)) {
    if (!r.ok()) {
      std::remove(path.c_str());
      return Failure(r.error);
    }
    if (o.keepSources) r.sources = std::move(video.sources);
    return r;
  }
  // Declared before the file, so it is destroyed after the deleter has closed the stream; 1 MiB of
  // full buffering.
  std::vector<char> buffer(1 << 20);  // outlives the stream that uses it
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
  if (!file) return Failure("cannot create " + path);
  std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());

  layout::Output out(file.get());
  lay->FileHeader(out, o, plan.front());
  uint32_t syntheticTime = 0;
  for (const PlannedFrame& f : plan) {
    // Filler goes before frames 3, 8, 13 … and garbage before frames 2, 6, 10 …, never before
    // frame 0.
    if (f.number > 0 && o.filler && f.number % 5 == 3) lay->Filler(out, o, f);
    if (f.number > 0 && o.garbage && f.number % 4 == 2) lay->Garbage(out);
    const layout::Bytes payload = lay->Payload(f);
    // Checked before any of the frame is written; the partial file is removed.
    if (payload.size() > lay->MaxFrameSize()) {
      file.reset();
      std::remove(path.c_str());
      return Failure("frame " + std::to_string(f.number) + " of " + std::to_string(payload.size()) +
                     " bytes is too large for FormatId " + std::to_string(o.formatId) +
                     "; use a smaller picture or a lower quality");
    }
    out.Put(lay->FrameHeader(o, f, uint32_t(payload.size())));
    const uint64_t offset = out.Offset();
    size_t written = payload.size();
    // Capped at the payload's size so the subtraction cannot wrap; a shortened last frame gets no
    // index entry.
    if (f.last && o.truncateLastFrameBy > 0) written -= std::min<size_t>(o.truncateLastFrameBy, written);
    out.Put(payload.data(), written);
    if (!f.last) out.Put(lay->FrameTrailer(f));
    if (f.leading || written < payload.size()) continue;  // not indexed
    WrittenFrame w;
    w.offset = offset;
    w.size = uint32_t(payload.size());
    // The synthetic clock advances only for indexed frames: with a step of 40 they read 0, 40, 80
    // … even after skipped leading frames.
    w.time = lay->OwnClock() ? f.time : syntheticTime;
    w.key = f.key;
    w.adler32 = Adler32(payload.data(), payload.size());
    w.sourceIndex = f.sourceIndex;
    if (r.dated) w.recordedAt = layout::RecordedAt(o, f);
    r.index.push_back(w);
    syntheticTime += lay->SyntheticClockStepMs();
  }
  bool failed = out.Failed();
  // release() first so the deleter does not close the file a second time; a failing fclose, which
  // also flushes, counts as a write failure.
  if (std::fclose(file.release()) != 0) failed = true;
  r.fileSize = out.Offset();
  if (failed) {
    std::remove(path.c_str());
    return Failure("cannot write " + path);
  }
  if (o.keepSources) r.sources = std::move(video.sources);
  return r;
}

}  // namespace samplegen
