// TGlobalDatabaseList: the process-wide registry of databases by name.
#include "core/Text.h"
#include "db/csDB.h"

namespace db {

TGlobalDatabaseList& GlobalDatabaseList() {
  static TGlobalDatabaseList list;
  return list;
}

// The registry exists from program start, before any component is created.
static TGlobalDatabaseList& createdAtStart = GlobalDatabaseList();

void TGlobalDatabaseList::RegisterDatabase(TcsCustomDatabase* Database) {
  std::lock_guard lock(mutex_);
  try {
    std::string name = Database->databaseName_;
    if (FindDatabase(name)) name += std::to_string(lines_.size() + 1);
    lines_.emplace_back(name, Database);
    Database->databaseName_ = name;
  } catch (...) {
    // Registration never fails its caller.
  }
}

void TGlobalDatabaseList::UnregisterDatabase(TcsCustomDatabase* Database) {
  std::lock_guard lock(mutex_);
  // Every entry of the database goes: none may outlive it.
  std::erase_if(lines_, [Database](const auto& line) { return line.second == Database; });
}

bool TGlobalDatabaseList::RenameDatabase(TcsCustomDatabase* Database, const std::string& NewName) {
  std::lock_guard lock(mutex_);
  if (FindDatabase(NewName)) return false;
  for (auto& line : lines_) {
    if (line.second == Database) {
      line.first = NewName;
      break;
    }
  }
  return true;
}

TcsCustomDatabase* TGlobalDatabaseList::FindDatabase(const std::string& Name) {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (core::SameText(line.first, Name)) return line.second;
  return nullptr;
}

int TGlobalDatabaseList::Count() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(lines_.size());
}

}  // namespace db
