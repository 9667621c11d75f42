// TDataSet: the generic dataset layer (state, fields, record ring, cursor moves, events).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "dataset/DataSetTypes.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "dataset/Streams.h"

namespace dataset {

class TDataSource;

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

// A dataset is a cursor over records that a subclass produces with GetRecord. The layer keeps a
// ring of record buffers for the rows it shows (the active row and one spare for the next read),
// the Eof and Bof flags, the state, the field objects and the notification events. This system
// shows no rows in grids, so the ring holds one visible row.
class TDataSet : public core::TComponent {
 public:
  explicit TDataSet(core::TComponent* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing.
  bool Active() const { return state_ != TDataSetState::Inactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // Cursor moves.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void Refresh();
  virtual int RecordCount() = 0;
  virtual int RecNo() { return -1; }
  virtual void SetRecNo(int) {}

  // Bookmarks of the current row.
  virtual TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark&) { return false; }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) = 0;

  // Editing the current row. Posting belongs to the dataset that stores rows.
  void Edit();
  void Cancel();
  void Post();
  void CheckBrowseMode();
  bool Modified() const { return modified_; }

  // Fields.
  TFields& Fields() { return fields_; }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  // Raises "Field '%s' not found" (with the dataset's name in front when it has one).
  TField* FieldByName(std::string_view name) const;
  // Adds a field defined by the application (calculated, lookup or a chosen data column);
  // only while closed. The dataset owns it.
  TField* AddField(std::unique_ptr<TField> field);
  bool DefaultFields() const { return defaultFields_; }
  int CalcFieldsSize() const { return calcFieldsSize_; }

  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool v) { autoCalcFields_ = v; }
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool v);

  // The master data source, for datasets that follow another one.
  virtual TDataSource* GetDataSource() const { return nullptr; }

  // Field value access for the field objects (record picked by state).
  virtual bool GetFieldData(const TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) = 0;

  // Temporary state switches (old values, calculated fields, filters); always restored.
  TDataSetState SetTempState(TDataSetState s);
  void RestoreState(TDataSetState saved);

  // Sends an event to the data sources of this dataset (and, for field changes, to the field).
  void DataEvent(TDataEvent event, void* info = nullptr);

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnCalcFields;
  TFilterRecordEvent OnFilterRecord;

  void Loaded() override;

 protected:
  // What a concrete dataset supplies.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual int GetRecordSize() const = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalRefresh() = 0;
  // Makes the cursor stand on the row that `buffer` holds.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual TBookmark GetBookmarkData(TRecordBuffer buffer) const = 0;
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  // Stores the edited row; a dataset that cannot store rows raises.
  virtual void InternalPost();

  // Services of the layer for the concrete dataset.
  TRecordBuffer ActiveBuffer() const;
  // The record whose calculated fields are being computed / that the filter is testing.
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  TRecordBuffer FilterBuffer() const { return filterBuffer_; }
  // Computes the calculated fields of `buffer` (its calculated-field area zero-filled first).
  void GetCalcFields(TRecordBuffer buffer);
  // Runs OnFilterRecord for `buffer` when Filtered; true when the row is accepted.
  bool FilterRecord(TRecordBuffer buffer);
  // Creates one field per definition (types that are not plain values get none).
  void CreateFields();
  // Gives data fields their numbers from the definitions and calculated fields their offsets.
  void BindFields(bool binding);
  void DestroyFields();
  // Re-reads the visible row around the cursor's position.
  void Resync();
  // Marks the cursor's position unknown: the next move first puts it back on the active row.
  void CursorPosChanged() { currentRing_ = -1; }
  // Puts the cursor back on the active row when its position is unknown.
  void UpdateCursorPos();
  void DoBeforeScroll() { Fire(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }
  void CheckActive() const;
  void CheckInactive() const;
  // "message" raised as EDatabaseError, with the component name and ": " in front when named.
  [[noreturn]] void DatabaseError(const std::string& message) const;
  void SetModified(bool v) { modified_ = v; }

 private:
  friend class TDataSource;
  void Fire(const TDataSetNotifyEvent& e) {
    if (e) e(this);
  }
  void SetState(TDataSetState s);
  void OpenCursor();
  void CloseCursor();
  void ClearBuffers();
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  void SetCurrentRecord(int index);

  TDataSetState state_ = TDataSetState::Inactive;
  bool eof_ = true;
  bool bof_ = true;
  bool modified_ = false;
  bool autoCalcFields_ = true;
  bool filtered_ = false;
  bool defaultFields_ = true;
  bool streamedActive_ = false;
  int calcFieldsSize_ = 0;
  TFields fields_;
  TFieldDefs fieldDefs_;
  // The ring: buffers_[0] is the visible row, buffers_[1] the spare that reads go into.
  std::vector<std::vector<uint8_t>> buffers_;
  int ringCount_ = 0;     // visible rows held (0 or 1)
  int currentRing_ = -1;  // ring index the cursor stands on; -1 when unknown
  TRecordBuffer calcBuffer_ = nullptr;
  TRecordBuffer filterBuffer_ = nullptr;
  std::vector<TDataSource*> dataSources_;
};

}  // namespace dataset
