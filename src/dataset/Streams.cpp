// The memory stream.
#include "dataset/Streams.h"

#include <algorithm>
#include <cstring>

namespace dataset {

// Sizes the string to Size minus Position (0 when the position is past the end), then shrinks it
// to what Read returned. Example: size 10 at position 4 gives 6 bytes.
std::string TStream::ReadString() {
  int64_t n = Size() - Position();
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  s.resize(Read(s.data(), s.size()));
  return s;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

// Writing past the end grows data_ first, and resize fills any gap left by a Seek past the end
// with zero bytes.
size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
  return count;
}

// A target below 0 becomes 0, so Seek(-5, soBeginning) returns 0. Nothing stops the position from
// passing the end.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(pos_)
                                                    : Size();
  pos_ = static_cast<size_t>(std::max<int64_t>(0, base + offset));
  return static_cast<int64_t>(pos_);
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  pos_ = std::min(pos_, data_.size());
}

}  // namespace dataset
