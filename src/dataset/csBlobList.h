// TcsBlobList: the query's store of blob and memo values, numbered from 1.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

struct TcsBlobItem {
  std::string Bytes;  // the value; its length is the item's length
};

class TcsBlobList {
 public:
  TcsBlobList() = default;
  ~TcsBlobList();
  TcsBlobList(const TcsBlobList&) = delete;
  TcsBlobList& operator=(const TcsBlobList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // Appends a copy of the bytes; returns the new item's number (the new count).
  int AddBlob(std::string_view bytes);
  // The bytes of item `number`; empty for 0 or a number that is not in the list.
  std::string GetBlob(int number) const;
  // Replaces the bytes of item `number` in place; the number stays.
  void ReplaceBlob(int number, std::string_view bytes);

 private:
  std::vector<std::unique_ptr<TcsBlobItem>> items_;
};

}  // namespace dataset
