// Parameter entries and their collection.
#include "db/csParams.h"

#include "core/Exceptions.h"
#include "core/Text.h"
#include "db/csConst.h"

namespace db {

void TParam::SetValue(const core::Variant& v) {
  // Writing through shared_ makes every entry of the same name in the collection see the new value
  // and bound flag.
  shared_->Value = v;
  shared_->Bound = true;
}

void TParam::Clear() {
  shared_->Value = core::Variant();
  shared_->Bound = false;
}

void TParam::Assign(const TParam& src) {
  // Entries that already share state need no copy; otherwise the copy goes into the existing
  // shared block, so all same-named siblings of this entry take on the source's type, value and
  // bound flag.
  if (src.shared_ == shared_) return;
  *shared_ = *src.shared_;
}

void TParam::Set(core::TFieldType t, core::Variant v) {
  shared_->DataType = t;
  SetValue(std::move(v));
}

void TParam::SetAsString(const std::string& v) {
  // An entry typed ftWideString keeps that type, while one typed ftInteger becomes ftString.
  core::TFieldType t = DataType();
  if (t != core::ftFixedChar && t != core::ftWideString && t != core::ftFixedWideChar)
    t = core::ftString;
  Set(t, core::Variant(v));
}

TParams& TParams::operator=(const TParams& src) {
  if (this != &src) Assign(src);
  return *this;
}

TParam& TParams::operator[](int i) {
  // The const overload goes through here, so both raise SListIndexError with the index, e.g. index
  // 3 in a list of 3 entries.
  if (i < 0 || i >= Count())
    throw core::Exception(core::Format(SListIndexError, {std::to_string(i)}));
  return *items_[i];
}

const TParam& TParams::operator[](int i) const {
  return const_cast<TParams&>(*this)[i];
}

TParam& TParams::AddParam(const std::string& name, core::TFieldType type) {
  std::shared_ptr<TParam::Shared> shared;
  // Two entries named "a" thus share one value; a later AddParam("a", ftInteger) retypes both,
  // while ftUnknown leaves the existing type.
  if (TParam* same = FindParam(name)) {
    shared = same->shared_;
    if (type != core::ftUnknown) shared->DataType = type;
  } else {
    shared = std::make_shared<TParam::Shared>();
    shared->DataType = type;
  }
  items_.push_back(std::unique_ptr<TParam>(new TParam(name, std::move(shared))));
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) {
  for (auto& p : items_)
    if (core::SameText(p->Name(), name)) return p.get();
  return nullptr;
}

const TParam* TParams::FindParam(std::string_view name) const {
  return const_cast<TParams&>(*this).FindParam(name);
}

TParam& TParams::ParamByName(std::string_view name) {
  if (TParam* p = FindParam(name)) return *p;
  throw core::EDatabaseError(core::Format(SParameterNotFound, {name}));
}

void TParams::Assign(const TParams& src) {
  if (this == &src) return;
  // Clearing first means FindParam sees only entries already copied, so each name gets fresh
  // state, filled from the source, only on its first occurrence; later entries of that name share
  // it through AddParam, which rebuilds the source's sharing without linking to the source.
  items_.clear();
  for (const auto& p : src.items_) {
    bool first = FindParam(p->Name()) == nullptr;
    TParam& q = AddParam(p->Name());
    if (first) q.Assign(*p);
  }
}

}  // namespace db
