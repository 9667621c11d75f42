// A dataset for driver tests: holds a connection through its database, collects field
// definitions and the values that a driver stores for one row.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "db/csConst.h"
#include "db/csDB.h"

namespace testsupport {

// A driver field whose number, type, size and kind are fixed when it is built; SetOrigin only
// records the text in Origin, where a test can check it.
class TTestField : public db::TcsDriverField {
 public:
  TTestField(int fieldNo, core::TFieldType type, int size,
             db::TFieldKind kind = db::TFieldKind::fkData)
      : fieldNo_(fieldNo), type_(type), size_(size), kind_(kind) {}
  int FieldNo() const override { return fieldNo_; }
  db::TFieldKind FieldKind() const override { return kind_; }
  core::TFieldType DataType() const override { return type_; }
  int Size() const override { return size_; }
  void SetOrigin(const std::string& origin) override { Origin = origin; }
  std::string Origin;

 private:
  int fieldNo_;
  core::TFieldType type_;
  int size_;
  db::TFieldKind kind_;
};

// One call of AddFieldDefinition, kept as it was given; CreateFieldsFromDefinitions uses only
// Position, DataType and Size from it.
struct TFieldDefinition {
  std::string Name;
  core::TFieldType DataType;
  int Precision;
  bool ReadOnly;
  int Position;
  bool Required;
  int Size;
};

class TDriverTestDataSet : public db::TcsDriverDataSet {
 public:
  explicit TDriverTestDataSet(db::TcsCustomDatabase* database) : database_(database) {}
  // Releases only while a connection is held and a database was given, so a data set that never
  // acquired a connection does not call the database here.
  ~TDriverTestDataSet() override {
    if (connection_ && database_) ReleaseOwnConnection();
  }

  // Throws EDatabaseError with SNoConnection when the database hands back no connection, and in
  // that case the data set is not registered as a holder.
  void AcquireOwnConnection() override {
    connection_ = database_->AcquireConnection();
    if (!connection_) throw core::EDatabaseError(db::SNoConnection);
    database_->AddConnectionHolder(this);
  }
  void ReleaseOwnConnection() override {
    database_->ReleaseConnection(connection_);
    if (!connection_) database_->RemoveConnectionHolder(this);
  }
  core::TcsConnection* Connection() const override { return connection_; }
  bool Prepared() const override { return prepared; }
  db::TcsQueryOptions QueryOptions() const override { return queryOptions; }
  db::TParams& Params() override { return params; }
  void AddFieldDefinition(const std::string& name, core::TFieldType dataType, int precision,
                          bool readOnly, int position, bool required, int size) override {
    definitions.push_back({name, dataType, precision, readOnly, position, required, size});
  }
  int FieldCount() const override { return static_cast<int>(fields.size()); }
  // The index runs from 0 to FieldCount()-1, while field numbers start at 1; at() throws
  // std::out_of_range for any other index.
  db::TcsDriverField* Fields(int index) const override { return fields.at(index).get(); }
  // The record buffer is ignored. The first `length` bytes of `data` become this field's entry in
  // row and replace any earlier value for the same number, so the last store wins.
  void StoreFieldValue(int fieldNo, db::TRecordBuffer, int length, const void* data) override {
    row[fieldNo] = std::string(static_cast<const char*>(data), length);
  }
  void StoreBlobValue(db::TcsDriverField* field, db::TRecordBuffer, int length,
                      const void* data) override {
    row[field->FieldNo()] = std::string(static_cast<const char*>(data), length);
  }
  // A null is kept as nullopt, so it stays apart from an empty value stored with length 0.
  void StoreNullValue(int fieldNo, db::TRecordBuffer) override { row[fieldNo] = std::nullopt; }

  // Fields made from the definitions received, numbered from 1.
  void CreateFieldsFromDefinitions() {
    // Clearing first lets a test call this again after more definitions without doubling the
    // fields. Every field gets the default kind fkData; Position 0 becomes field number 1 and
    // Position 4 becomes field number 5.
    fields.clear();
    for (const auto& d : definitions)
      fields.push_back(std::make_unique<TTestField>(d.Position + 1, d.DataType, d.Size));
  }

  bool prepared = false;
  db::TcsQueryOptions queryOptions;
  db::TParams params;
  std::vector<TFieldDefinition> definitions;
  std::vector<std::unique_ptr<TTestField>> fields;
  // Field number to the bytes stored for it, or nullopt for a stored null.
  std::map<int, std::optional<std::string>> row;

 private:
  db::TcsCustomDatabase* database_;
  core::TcsConnection* connection_ = nullptr;
};

}  // namespace testsupport
