// Data sources and the links that follow a dataset.
#include "dataset/DataSource.h"

#include <algorithm>

#include "dataset/DataSet.h"

namespace dataset {

TDataSource::TDataSource(core::TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Leaving the dataset first removes this source from the dataset's dataSources_, so the dataset
  // has no pointer left to a destroyed source.
  SetDataSet(nullptr);
  // The loop runs over a copy because each SetDataSource(nullptr) erases that link from links_,
  // which would break iteration over the live vector.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* ds) {
  // Setting the same dataset again returns at once, so the links are not asked to update.
  if (ds == dataSet_) return;
  if (dataSet_) {
    auto& v = dataSet_->dataSources_;
    // Erase-remove drops every entry of this source from the old dataset's list of data sources.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Unregisters from the old dataset, so its removal no longer reaches this source's
    // Notification.
    RemoveFreeNotification(dataSet_);
  }
  dataSet_ = ds;
  if (dataSet_) {
    dataSet_->dataSources_.push_back(this);
    // Registering lets the dataset's removal reach Notification below, which clears dataSet_
    // before the pointer can dangle.
    FreeNotification(dataSet_);
  }
  // Each link re-reads its Active and Editing flags from the new dataset; the copy keeps the loop
  // valid if a handler changes links_.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
}

TDataSetState TDataSource::State() const {
  return dataSet_ ? dataSet_->State() : TDataSetState::Inactive;
}

void TDataSource::Notification(core::TComponent* c, core::TOperation op) {
  TComponent::Notification(c, op);
  // Only the followed dataset's removal matters here; detaching also updates every link to
  // inactive.
  if (op == core::TOperation::opRemove && c == dataSet_) SetDataSet(nullptr);
}

void TDataSource::DataEvent(TDataEvent event, void* info) {
  // Iterates a copy so that a link whose handler detaches itself or attaches another does not
  // break the loop.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->DataEvent(event, info);
}

TDataLink::~TDataLink() {
  // Virtual calls made from here reach only TDataLink's own empty handlers, because the subclass
  // part is already destroyed.
  SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == dataSource_) return;
  if (dataSource_) {
    auto& v = dataSource_->links_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  dataSource_ = ds;
  if (dataSource_) dataSource_->links_.push_back(this);
  // This runs even when the link is detached, so a link that was active fires ActiveChanged on
  // losing its source.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  bool active = ds && ds->Active();
  TDataSetState s = ds ? ds->State() : TDataSetState::Inactive;
  bool editing = s == TDataSetState::Edit || s == TDataSetState::Insert;
  // A change of activity wins: editing_ is updated silently with it and only ActiveChanged fires;
  // EditingChanged fires only when activity is unchanged and the state entered or left Edit or
  // Insert.
  if (active != active_) {
    active_ = active;
    editing_ = editing;
    ActiveChanged();
  } else if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, void* info) {
  switch (event) {
    case TDataEvent::deUpdateState:
      // Handled even while inactive, since this event is how the link learns that the dataset has
      // opened.
      UpdateState();
      break;
    case TDataEvent::deFieldChange:
      // For field changes, info is read as the changed TField.
      if (active_) RecordChanged(static_cast<TField*>(info));
      break;
    case TDataEvent::deRecordChange:
      if (active_) RecordChanged(nullptr);
      break;
    case TDataEvent::deDataSetChange:
      if (active_) DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      // The scroll distance is always passed as 0.
      if (active_) DataSetScrolled(0);
      break;
    case TDataEvent::deLayoutChange:
      if (active_) LayoutChanged();
      break;
    case TDataEvent::deCheckBrowseMode:
      if (active_) CheckBrowseMode();
      break;
    case TDataEvent::deUpdateRecord:
      // The link ignores deUpdateRecord.
      break;
  }
}

}  // namespace dataset
