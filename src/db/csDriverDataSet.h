// TcsDriverDataSet: what an SQL driver may use of a dataset (connection, parameters, fields,
// field definitions and the record store targets).
#pragma once

#include <cstdint>
#include <string>

#include "core/Connection.h"
#include "core/FieldType.h"
#include "db/csParams.h"

namespace db {

// The query options, numbered in this order from 0.
enum TcsQueryOption { ConvertBlankToNull, LocalEdit, TrimAllStrings, SuppressNullsOnInsert };

// A set of query options.
class TcsQueryOptions {
 public:
  TcsQueryOptions() = default;
  TcsQueryOptions(std::initializer_list<TcsQueryOption> options) {
    for (TcsQueryOption o : options) Include(o);
  }
  bool Contains(TcsQueryOption o) const { return (bits_ >> o) & 1u; }
  TcsQueryOptions& Include(TcsQueryOption o) {
    bits_ |= 1u << o;
    return *this;
  }
  TcsQueryOptions& Exclude(TcsQueryOption o) {
    bits_ &= ~(1u << o);
    return *this;
  }
  bool Empty() const { return bits_ == 0; }
  uint8_t Bits() const { return bits_; }
  friend bool operator==(TcsQueryOptions a, TcsQueryOptions b) { return a.bits_ == b.bits_; }

 private:
  uint8_t bits_ = 0;
};

// Data fields come from the result's columns; calculated and lookup fields are the dataset's own.
enum class TFieldKind { fkData, fkCalculated, fkLookup };

// A record buffer that the dataset allocated; its layout is the dataset's alone.
using TRecordBuffer = uint8_t*;

// One field of a dataset as a driver sees it.
class TcsDriverField {
 public:
  virtual ~TcsDriverField() = default;
  // Position among the result's columns counted from 1; 0 for calculated and lookup fields.
  virtual int FieldNo() const = 0;
  virtual TFieldKind FieldKind() const = 0;
  virtual core::TFieldType DataType() const = 0;
  // The declared size (characters of a string, bytes of a byte field).
  virtual int Size() const = 0;
  // The column's origin as the server names it (table.column).
  virtual void SetOrigin(const std::string& origin) = 0;
};

// The dataset side of the driver contract. The dataset owns its connection while it holds it;
// the driver lends it through the database and reads it here.
class TcsDriverDataSet {
 public:
  virtual ~TcsDriverDataSet() = default;

  // Gets a connection through the dataset's database and holds it; raises
  // "Unable to acquire connection from driver" when none can be had.
  virtual void AcquireOwnConnection() = 0;
  // Gives the held connection back through the database (called when the database disconnects).
  virtual void ReleaseOwnConnection() = 0;
  // The held connection, or null.
  virtual core::TcsConnection* Connection() const = 0;
  // The statement was registered with the driver's Prepare.
  virtual bool Prepared() const = 0;
  virtual TcsQueryOptions QueryOptions() const = 0;
  // The values written into the statement text, or sent apart when prepared.
  virtual TParams& Params() = 0;

  // One definition per result column, in column order; Position counts from 0.
  virtual void AddFieldDefinition(const std::string& name, core::TFieldType dataType, int precision,
                                  bool readOnly, int position, bool required, int size) = 0;

  // The dataset's fields in field order.
  virtual int FieldCount() const = 0;
  virtual TcsDriverField* Fields(int index) const = 0;

  // Targets of the driver's store routines; see TcsCustomSQLDriver.
  virtual void StoreFieldValue(int fieldNo, TRecordBuffer buffer, int length, const void* data) = 0;
  virtual void StoreBlobValue(TcsDriverField* field, TRecordBuffer buffer, int length,
                              const void* data) = 0;
  virtual void StoreNullValue(int fieldNo, TRecordBuffer buffer) = 0;
};

}  // namespace db
