// Data sources and data links: how one dataset follows another (master/detail).
#pragma once

#include <vector>

#include "core/Component.h"
#include "dataset/DataSetTypes.h"

namespace dataset {

class TDataSet;
class TDataLink;
class TField;

// Names a dataset and passes its events on to the links that use it.
class TDataSource : public core::TComponent {
 public:
  explicit TDataSource(core::TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ds);
  // The dataset's state as far as this source knows it.
  TDataSetState State() const;

  void DataEvent(TDataEvent event, void* info);

 protected:
  void Notification(core::TComponent* c, core::TOperation op) override;

 private:
  friend class TDataLink;
  TDataSet* dataSet_ = nullptr;
  std::vector<TDataLink*> links_;
};

// One user of a data source. Subclasses react to the dataset's events.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;
  // The linked dataset is open.
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }

 protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled(int) {}
  virtual void RecordChanged(TField*) {}
  virtual void CheckBrowseMode() {}
  virtual void LayoutChanged() {}
  void DataEvent(TDataEvent event, void* info);
  void UpdateState();

 private:
  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};

}  // namespace dataset
