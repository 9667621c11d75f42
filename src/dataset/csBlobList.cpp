// The blob list.
#include "dataset/csBlobList.h"

#include "core/Exceptions.h"
#include "core/Text.h"

namespace dataset {

TcsBlobList::~TcsBlobList() {
  while (!items_.empty()) items_.pop_back();
}

// The number returned is the 1-based index, so the first blob added is number 1. Items are only
// appended or replaced here, so numbers never shift.
int TcsBlobList::AddBlob(std::string_view bytes) {
  items_.push_back(std::make_unique<TcsBlobItem>(TcsBlobItem{std::string(bytes)}));
  return Count();
}

std::string TcsBlobList::GetBlob(int number) const {
  if (number < 1 || number > Count()) return {};
  return items_[number - 1]->Bytes;
}

// Unlike GetBlob, a number outside 1..Count throws, and the message shows the zero-based index.
void TcsBlobList::ReplaceBlob(int number, std::string_view bytes) {
  if (number < 1 || number > Count())
    throw core::Exception(
        core::Format("List index out of bounds (%d)", {std::to_string(number - 1)}));
  items_[number - 1]->Bytes.assign(bytes);
}

}  // namespace dataset
