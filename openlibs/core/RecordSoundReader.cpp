/*
 * Decodes sound that the flavour's find function locates in the file as records, each tied to the
 * number of pictures before it. Open lists the records. DeliverBefore is called as pictures go by
 * and decodes, in order, the records due so far, reading each one's bytes from the file into a
 * reused packet.
 */
#include "openlibs/core/RecordSoundReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace openlibs {

RecordSoundReader::~RecordSoundReader() { av_packet_free(&packet_); }

bool RecordSoundReader::Open(const std::string& path, const RecordSound& sound) {
  records_.clear();
  next_ = 0;
  if (!sound.find || !file_.OpenRead(path) || !decoder_.OpenSound(sound.decoder, sound.sampleRate)) return false;
  if (!packet_ && !(packet_ = av_packet_alloc())) return false;
  sound.find(file_, file_.Size(), records_);
  return true;
}

void RecordSoundReader::DeliverBefore(int32_t pictures, int32_t firstWanted,
                                      const std::function<void(const DecodedSound&)>& deliver) {
  if (!packet_) return;
  // next_ only moves forward, so each record is looked at once. Records of pictures before
  // firstWanted, empty ones and ones too long for a packet are passed over.
  for (; next_ < records_.size() && records_[next_].picturesBefore <= pictures; ++next_) {
    const SoundRecord& r = records_[next_];
    if (r.picturesBefore < firstWanted || r.bytes.length == 0 || r.bytes.length > INT32_MAX) continue;
    coded_.resize(size_t(r.bytes.length));
    if (file_.ReadAt(r.bytes.offset, coded_.data(), coded_.size()) != coded_.size()) continue;  // the file shrank
    packet_->data = coded_.data();
    packet_->size = int(coded_.size());
    packet_->pts = packet_->dts = AV_NOPTS_VALUE;
    decoder_.DecodeSound(packet_, deliver);
  }
}

}  // namespace openlibs
