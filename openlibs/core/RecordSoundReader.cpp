#include "openlibs/core/RecordSoundReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace openlibs {

bool RecordSoundReader::Open(const std::string& path, const RecordSound& sound) {
  records_.clear();
  next_ = 0;
  if (!sound.find || !file_.OpenRead(path) || !decoder_.OpenSound(sound.decoder, sound.sampleRate)) return false;
  sound.find(file_, file_.Size(), records_);
  return true;
}

void RecordSoundReader::DeliverBefore(int32_t pictures, int32_t firstWanted,
                                      const std::function<void(const DecodedSound&)>& deliver) {
  AVPacket* packet = nullptr;
  for (; next_ < records_.size() && records_[next_].picturesBefore <= pictures; ++next_) {
    const SoundRecord& r = records_[next_];
    if (r.picturesBefore < firstWanted || r.bytes.length == 0 || r.bytes.length > INT32_MAX) continue;
    coded_.resize(size_t(r.bytes.length));
    if (file_.ReadAt(r.bytes.offset, coded_.data(), coded_.size()) != coded_.size()) continue;  // the file shrank
    if (!packet && !(packet = av_packet_alloc())) return;
    packet->data = coded_.data();
    packet->size = int(coded_.size());
    packet->pts = packet->dts = AV_NOPTS_VALUE;
    decoder_.DecodeSound(packet, deliver);
  }
  av_packet_free(&packet);
}

}  // namespace openlibs
