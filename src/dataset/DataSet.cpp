// The generic dataset layer: opening, the record ring, cursor moves, editing and events.
#include "dataset/DataSet.h"

#include <algorithm>
#include <cstring>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/DataSource.h"
#include "dataset/DatasetConst.h"
#include "dataset/FieldSlots.h"
#include "db/csConst.h"

namespace dataset {

using namespace core;

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// A copy of dataSources_ is walked, so changes the calls make to the list do not disturb the loop.
TDataSet::~TDataSet() {
  // Data sources forget this dataset; a concrete dataset closes itself in its own destructor.
  for (TDataSource* ds : std::vector<TDataSource*>(dataSources_)) ds->SetDataSet(nullptr);
}

void TDataSet::DatabaseError(const std::string& message) const {
  // Messages carry the component name when it has one, as "Table1: " followed by the message. Both
  // paths throw, so callers never continue past this call.
  if (Name().empty()) throw EDatabaseError(message);
  throw EDatabaseError(Name() + ": " + message);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen);
}

void TDataSet::SetActive(bool value) {
  // While the component is loading, the requested state is only stored, and Loaded applies it
  // afterwards.
  if (Loading()) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor();
    } catch (...) {
      CloseCursor();
      state_ = TDataSetState::Inactive;
      throw;
    }
    // The first row is read before the state turns to Browse, so that links told of the
    // opening already see it.
    ClearBuffers();
    // When no row is read the buffers stay cleared, so BOF and EOF both stay true. bof_ is set in
    // either case because the cursor starts at the first row.
    if (GetNextRecord()) ActivateBuffers();
    bof_ = true;
    SetState(TDataSetState::Browse);
    Fire(AfterOpen);
  } else {
    Fire(BeforeClose);
    // The state event goes out before CloseCursor, while the current row and the buffers still
    // exist.
    SetState(TDataSetState::Inactive);
    CloseCursor();
    Fire(AfterClose);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

void TDataSet::OpenCursor() {
  state_ = TDataSetState::Opening;
  InternalOpen();
  // Buffer 0 holds the current row, and buffer 1 takes each fresh read before the two are swapped.
  buffers_.assign(2, std::vector<uint8_t>(GetRecordSize(), 0));
}

void TDataSet::CloseCursor() {
  ClearBuffers();
  modified_ = false;
  // This also cleans up after a failed OpenCursor, so InternalClose runs only when IsCursorOpen
  // reports an open cursor.
  if (IsCursorOpen()) InternalClose();
  buffers_.clear();
}

void TDataSet::SetState(TDataSetState s) {
  // Setting the same state again sends nothing and keeps modified_. A real change clears modified_
  // and sends deUpdateState.
  if (s == state_) return;
  state_ = s;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState s) {
  // Unlike SetState, this switch sends no event and leaves modified_ alone. Callers pair it with
  // RestoreState on every exit.
  TDataSetState saved = state_;
  state_ = s;
  return saved;
}

void TDataSet::RestoreState(TDataSetState saved) {
  state_ = saved;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(Format(db::SFieldNotFound, {name}));
  return f;
}

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  defaultFields_ = false;
  return fields_.Add(std::move(field));
}

void TDataSet::SetFiltered(bool v) {
  if (v == filtered_) return;
  filtered_ = v;
  if (Active()) {
    // With the dataset open, a pending edit is posted or cancelled and the cursor goes back to the
    // first row under the new filter setting.
    CheckBrowseMode();
    First();
  }
}

void TDataSet::CreateFields() {
  for (const TFieldDef& d : fieldDefs_) {
    if (d.DataType == ftADT || d.DataType == ftArray || d.DataType == ftReference ||
        d.DataType == ftDataSet || d.DataType == ftCursor)
      continue;
    auto f = std::make_unique<TField>(d.Name, d.DataType, d.Size);
    f->SetReadOnly(d.ReadOnly);
    f->SetRequired(d.Required);
    f->SetFixedChar(d.DataType == ftFixedChar);
    fields_.Add(std::move(f));
  }
}

void TDataSet::BindFields(bool binding) {
  // The size is recomputed from zero on each call, and unbinding leaves it 0, so GetCalcFields
  // then does nothing.
  calcFieldsSize_ = 0;
  for (const auto& f : fields_) {
    if (!binding) {
      f->Bind(nullptr, 0);
      continue;
    }
    if (f->Calculated()) {
      f->Bind(this, 0);
      f->SetOffset(calcFieldsSize_);
      // Calculated fields are packed one after another, each taking one byte more than its data
      // size: sizes 4 and 8 give offsets 0 and 5 and a 14-byte area.
      calcFieldsSize_ += f->DataSize() + 1;
      continue;
    }
    const TFieldDef* d = fieldDefs_.Find(f->FieldName());
    if (!d) DatabaseError(Format(db::SFieldNotFound, {f->FieldName()}));
    f->Bind(this, d->FieldNo);
  }
}

void TDataSet::DestroyFields() {
  if (defaultFields_) fields_.Clear();
}

// ---- the ring ----

TRecordBuffer TDataSet::ActiveBuffer() const {
  if (ringCount_ == 0 || buffers_.empty()) return nullptr;
  return const_cast<uint8_t*>(buffers_[0].data());
}

void TDataSet::ClearBuffers() {
  ringCount_ = 0;
  // -1 matches no buffer index, so the next SetCurrentRecord always repositions the underlying
  // cursor.
  currentRing_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  ringCount_ = 1;
  currentRing_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRing_ != index) {
    InternalSetToRecord(buffers_[index].data());
    currentRing_ = index;
  }
}

void TDataSet::UpdateCursorPos() {
  if (ringCount_ > 0) SetCurrentRecord(0);
}

bool TDataSet::GetNextRecord() {
  if (ringCount_ > 0) SetCurrentRecord(0);
  // The read goes into buffer 1, so a failed read leaves the row in buffer 0 untouched. On success
  // the vectors swap and the new row becomes buffer 0.
  if (GetRecord(buffers_[1].data(), TGetMode::gmNext) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  std::swap(buffers_[0], buffers_[1]);
  ringCount_ = 1;
  currentRing_ = 0;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (ringCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[1].data(), TGetMode::gmPrior) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  std::swap(buffers_[0], buffers_[1]);
  ringCount_ = 1;
  currentRing_ = 0;
  return true;
}

void TDataSet::Resync() {
  TRecordBuffer b = buffers_[0].data();
  // It tries the current row, then the next, then the prior one, so a current row that can no
  // longer be read gives way to a neighbour. If none reads, the dataset shows as empty.
  if (GetRecord(b, TGetMode::gmCurrent) != TGetResult::grOK &&
      GetRecord(b, TGetMode::gmNext) != TGetResult::grOK &&
      GetRecord(b, TGetMode::gmPrior) != TGetResult::grOK) {
    ClearBuffers();
  } else {
    ActivateBuffers();
  }
  DataEvent(TDataEvent::deDataSetChange);
}

// ---- cursor moves ----

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  DoBeforeScroll();
  // Clearing first empties the ring, so GetNextRecord does not reposition to the old row after
  // InternalFirst.
  ClearBuffers();
  InternalFirst();
  if (GetNextRecord()) ActivateBuffers();
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  if (GetPriorRecord()) ActivateBuffers();
  eof_ = true;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  int moved = 0;
  // A zero distance, or a move toward an end already reached, does nothing and fires no scroll
  // events.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    DoBeforeScroll();
    if (distance > 0) {
      bof_ = false;
      while (distance > 0) {
        // On the second of three rows, MoveBy(5) reads the third row, fails the next read, sets
        // eof_ and returns 1.
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        --distance;
        ++moved;
      }
    } else {
      eof_ = false;
      while (distance < 0) {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        ++distance;
        --moved;
      }
    }
    DataEvent(TDataEvent::deDataSetScroll);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  // The underlying cursor is put back on the shown row before InternalRefresh, and Resync reads it
  // again afterwards.
  UpdateCursorPos();
  InternalRefresh();
  Resync();
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark() {
  if (!Active() || ringCount_ == 0) return {};
  return GetBookmarkData(ActiveBuffer());
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckActive();
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync();
  DoAfterScroll();
}

// ---- editing ----

void TDataSet::Edit() {
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) return;
  CheckActive();
  // An empty dataset has no row to edit.
  if (ringCount_ == 0) DatabaseError(db::SNotEditing);
  Fire(BeforeEdit);
  UpdateCursorPos();
  InternalEdit();
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::Edit);
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::Browse);
  Resync();
  Fire(AfterCancel);
}

void TDataSet::InternalPost() {
  // When a dataset does not override this, Post throws here before SetState, so the dataset stays
  // in Edit or Insert.
  DatabaseError(SNotSupported);
}

void TDataSet::Post() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforePost);
  UpdateCursorPos();
  InternalPost();
  SetState(TDataSetState::Browse);
  Resync();
  Fire(AfterPost);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) {
    // Pending changes are posted, an untouched edit is cancelled, and the SetKey state simply
    // returns to Browse.
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == TDataSetState::SetKey) {
    SetState(TDataSetState::Browse);
  }
}

// ---- calculated fields and filter ----

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ == 0 || !buffer) return;
  TDataSetState saved = SetTempState(TDataSetState::CalcFields);
  // The previous buffer is saved so nested calls get it back. The state and the buffer are
  // restored on both the normal and the exception path.
  TRecordBuffer savedBuffer = calcBuffer_;
  calcBuffer_ = buffer;
  // With a record size of 100, a trailer of 8 and a 14-byte area, the zeroed area starts at byte
  // 78.
  try {
    // The calculated-field area sits right before the trailer.
    std::memset(buffer + GetRecordSize() - RecordTrailerSize - calcFieldsSize_, 0, calcFieldsSize_);
    Fire(OnCalcFields);
  } catch (...) {
    calcBuffer_ = savedBuffer;
    RestoreState(saved);
    throw;
  }
  calcBuffer_ = savedBuffer;
  RestoreState(saved);
}

bool TDataSet::FilterRecord(TRecordBuffer buffer) {
  if (!filtered_ || !OnFilterRecord) return true;
  TDataSetState saved = SetTempState(TDataSetState::Filter);
  TRecordBuffer savedBuffer = filterBuffer_;
  filterBuffer_ = buffer;
  // The handler starts from accept = true and rejects a row by setting it false. Without Filtered
  // or a handler every row is accepted.
  bool accept = true;
  try {
    OnFilterRecord(this, accept);
  } catch (...) {
    filterBuffer_ = savedBuffer;
    RestoreState(saved);
    throw;
  }
  filterBuffer_ = savedBuffer;
  RestoreState(saved);
  return accept;
}

// ---- notifications ----

void TDataSet::DataEvent(TDataEvent event, void* info) {
  if (event == TDataEvent::deFieldChange) {
    auto* f = static_cast<TField*>(info);
    // Any field change while editing or inserting marks the record modified, and that decides
    // between Post and Cancel in CheckBrowseMode.
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) modified_ = true;
    if (f) f->Change();
    // Calculated fields follow edits of the row when AutoCalcFields asks for it.
    if (f && !f->Calculated() && autoCalcFields_ && calcFieldsSize_ > 0 &&
        (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert))
      GetCalcFields(ActiveBuffer());
  }
  for (TDataSource* ds : std::vector<TDataSource*>(dataSources_)) ds->DataEvent(event, info);
}

}  // namespace dataset
