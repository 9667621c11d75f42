// The blob stream.
#include "dataset/csBlobStream.h"

#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/ErrorHook.h"
#include "dataset/csTables.h"
#include "db/csConst.h"

namespace dataset {

using namespace core;

namespace {

// Puts the query's name before the message when it has one, so the error shows which query raised
// it.
[[noreturn]] void RaiseFor(const TcsDataset& ds, const std::string& message) {
  if (ds.Name().empty()) throw EDatabaseError(message);
  throw EDatabaseError(ds.Name() + ": " + message);
}

}  // namespace

TBlobStream::TBlobStream(TField* field, TBlobStreamMode mode) : field_(field), mode_(mode) {
  dataset_ = dynamic_cast<TcsDataset*>(field->DataSet());
  if (!dataset_) throw EDatabaseError(Format("Field '%s' has no query", {field->DisplayName()}));
  fieldNo_ = field->FieldNo();
  record_ = dataset_->ActiveRecordBuffer();
  // With no active record buffer (a result without rows) the stream stays empty and modified_
  // stays false, so the destructor writes nothing.
  if (!record_) return;
  if (mode == TBlobStreamMode::bmRead) {
    WriteString(dataset_->GetBlobValue(field, record_));
    // Rewinds after the fill so that reads start at the first byte of the value.
    SetPosition(0);
    return;
  }
  if (field->ReadOnly()) RaiseFor(*dataset_, Format(db::SFieldReadOnly, {field->DisplayName()}));
  TDataSetState s = dataset_->State();
  if (s != TDataSetState::Edit && s != TDataSetState::Insert) RaiseFor(*dataset_, db::SNotEditing);
  // Only bmWrite sets modified_. Read-write mode passes the same checks, but its destructor stores
  // nothing.
  modified_ = mode == TBlobStreamMode::bmWrite;
}

TBlobStream::~TBlobStream() {
  if (!modified_) return;
  try {
    SetPosition(0);
    // An empty stream stores null rather than an empty value. A non-empty one is marked as a
    // modified blob before WriteFieldData stores it.
    if (Size() > 0) {
      std::string text = ReadString();
      dataset_->MarkBlobModified(field_);
      dataset_->WriteFieldData(field_, &text);
    } else {
      dataset_->WriteFieldData(field_, nullptr);
    }
  } catch (const std::exception& e) {
    // Shown, not passed on: a destructor must not throw.
    HandleApplicationError(e);
  }
}

}  // namespace dataset
