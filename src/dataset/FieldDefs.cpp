// Field definitions.
#include "dataset/FieldDefs.h"

#include "core/Text.h"

namespace dataset {

TFieldDef& TFieldDefs::Add(TFieldDef def) {
  defs_.push_back(std::move(def));
  // The reference stays valid only until the next Add or Clear, because the vector may reallocate.
  return defs_.back();
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  // First match wins, so names that differ only in letter case resolve to the earlier definition.
  for (const TFieldDef& d : defs_)
    if (core::SameText(d.Name, name)) return &d;
  return nullptr;
}

}  // namespace dataset
