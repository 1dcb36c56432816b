/*
 * Holds a byte window over a file between begin_ and end_, with nextRead_ the next file offset to
 * load. Fill slides the unread bytes to the front and tops the window up, Consume and Skip move
 * begin_ on, and FindMarker scans with both. The file is borrowed and must outlive the attachment.
 */
#include "converter/streams/ScanBuffer.h"

#include <algorithm>
#include <cstring>

namespace trelvix {

void ScanBuffer::Attach(const platform::File* file, uint64_t start) {
  file_ = file;
  fileEnd_ = file->Size();
  nextRead_ = std::min(start, fileEnd_);
  buffer_.assign(kSize, 0);
  begin_ = end_ = 0;
}

void ScanBuffer::Detach() {
  file_ = nullptr;
  buffer_.clear();
  buffer_.shrink_to_fit();
  begin_ = end_ = 0;
  nextRead_ = fileEnd_ = 0;
}

size_t ScanBuffer::Fill(size_t wanted) {
  // No read when enough is already there, the file is used up, or nothing is attached.
  if (file_ == nullptr || Available() >= std::min(wanted, kSize) || nextRead_ >= fileEnd_) return Available();
  const size_t unread = Available();
  std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  begin_ = 0;
  end_ = unread;
  const size_t room = kSize - unread;
  const size_t length = size_t(std::min<uint64_t>(room, fileEnd_ - nextRead_));
  const size_t read = file_->ReadAt(nextRead_, buffer_.data() + end_, length);
  end_ += read;
  // A read error counts as the end of the file.
  nextRead_ = read == length ? nextRead_ + read : fileEnd_;
  return Available();
}

void ScanBuffer::Consume(size_t length) { begin_ += std::min(length, Available()); }

bool ScanBuffer::Skip(uint64_t length) {
  if (length <= Available()) {
    Consume(size_t(length));
    return true;
  }
  length -= Available();
  begin_ = end_ = 0;
  // Beyond the window the rest is skipped in the file without reading; a skip past the end leaves
  // the reader at the end and fails.
  if (length > fileEnd_ - nextRead_) {
    nextRead_ = fileEnd_;
    return false;
  }
  nextRead_ += length;
  return true;
}

bool ScanBuffer::FindMarker(const std::function<bool(uint8_t)>& accept) {
  while (Fill(kSize) >= 4) {
    const uint8_t* data = Data();
    const size_t available = Available();
    for (size_t i = 0; i + 4 <= available; ++i) {
      if (data[i + 2] > 1) {
        i += 2;  // no marker can start at i, i + 1 or i + 2
        continue;
      }
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && accept(data[i + 3])) {
        Consume(i);
        return true;
      }
    }
    // Keep the last three bytes: a marker may continue in the next fill.
    const bool more = nextRead_ < fileEnd_;
    // Of 65536 scanned bytes with no match, 65533 are consumed, and the next Fill moves the last 3
    // to the front.
    Consume(available - 3);
    if (!more) break;
  }
  // Bytes left at the end of the file are dropped, so a failed search leaves nothing available.
  Consume(Available());
  return false;
}

}  // namespace trelvix
