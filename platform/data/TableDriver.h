// The seam between a dataset and the database that holds its table.
//
// A dataset keeps every row of its table in memory (read at Open and again when the
// database changed); a driver describes the columns, reads the rows and writes single rows
// back. Each write is one transaction of its own, and update and delete are optimistic: they
// change the row only while it still holds the values this dataset read, so a session never
// overwrites what another session wrote.
//
// Row values are the values as stored, in the widest form the database gives them: Null,
// Integer (int64), Float, String (text and blobs), or DateTime where the database has a
// native date type. The dataset's fields convert them to their field type when read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/rtl/Variant.h"

class TRowSet;

struct TColumnDef {
  std::string Name;          // as the database spells it
  std::string DeclaredType;  // as declared, e.g. "VARCHAR(40)"
  TFieldType DataType = ftUnknown;
  int Size = 0;           // characters for text columns with a declared length, else 0
  bool Required = false;  // NOT NULL
  bool PrimaryKey = false;
};

// One row as the database holds it. Key identifies the row for later writes (SQLite: the
// rowid; a driver without one may keep the primary key values, as an array); it is opaque to
// the dataset.
struct TDbRow {
  TVariant Key;
  std::vector<TVariant> Values;  // one per column, in Describe() order
};

class TTableDriver {
 public:
  virtual ~TTableDriver() = default;

  // The table's columns, in table order. Raises EDatabaseError naming a table that does not
  // exist. Called once per Open, before ReadAll.
  virtual std::vector<TColumnDef> Describe() = 0;

  // Replaces `rows` with every row of the table, in a stable order (insertion order where the
  // database has one), and remembers the database's change stamp of this read.
  virtual void ReadAll(std::vector<TDbRow>& rows) = 0;

  // Inserts a row. `assigned[i]` tells whether values[i] was given; columns not given get the
  // database's default. Returns the row as stored (its key and every column, defaults
  // included). A row that breaks a rule of the table raises EDatabaseConstraint (its Detail the
  // database's own text, e.g. "UNIQUE constraint failed: users.username"), a database that
  // takes no writes EDatabaseNotWritable (RefusedWrite.h); nothing is written then.
  virtual TDbRow Insert(const std::vector<TVariant>& values, const std::vector<bool>& assigned) = 0;

  // Writes the columns with changed[i] set, provided the row still holds `original`'s values
  // in every column. Returns the row as stored afterwards. Raises EDatabaseError "Record
  // changed by another user" when the row changed or is gone (nothing written), and
  // EDatabaseError with the database's text for a refused row.
  virtual TDbRow Update(const TDbRow& original, const std::vector<TVariant>& values,
                        const std::vector<bool>& changed) = 0;

  // Deletes the row while it still holds `original`'s values; "Record changed by another
  // user" otherwise.
  virtual void Delete(const TDbRow& original) = 0;

  // True when the table may hold other rows than those of the last ReadAll plus this
  // driver's own writes since: another connection or another dataset wrote to the database.
  // Must be cheap: datasets ask on every move to their first record.
  virtual bool ChangedSinceRead() = 0;

  // What others changed since the last read, where the database lists it: one entry per
  // changed primary key, with the row stored under it now (none when it is gone). Afterwards
  // the driver counts as having read those changes. False, reading nothing, when it cannot
  // tell (no such list, too much changed, the list was trimmed): read everything instead.
  struct TRowChange {
    std::vector<TVariant> Key;  // the key columns' values, in table order
    bool Exists = false;
    TDbRow Row;
  };
  virtual bool ReadChanges(std::vector<TRowChange>& changes) { return false; }

  // Called before Describe by a holder that will never ask what changed (a table only ever
  // added to, whose rows it does not keep): the driver may then leave the table's change
  // tracking out, so that writers elsewhere do not queue for it. ChangedSinceRead answers
  // true from then on.
  virtual void SetUntracked() {}
};

// A driver over rows held once for many datasets (a table store): the dataset shows the
// shared rows instead of reading its own, writes name the row by its sequence number, and
// exact key look-ups use the indexes the holder keeps. The plain row calls of TTableDriver are
// not used on such a driver.
class TSharedTableDriver : public TTableDriver {
 public:
  // The current version of the rows; ChangedSinceRead() is true while a newer one is there.
  virtual std::shared_ptr<const TRowSet> Rows() = 0;
  // Each returns (or takes) the written row's sequence number; errors as for TTableDriver.
  virtual uint64_t InsertShared(const std::vector<TVariant>& values,
                                const std::vector<bool>& assigned) = 0;
  virtual void UpdateShared(uint64_t seq, const TDbRow& original,
                            const std::vector<TVariant>& values,
                            const std::vector<bool>& changed) = 0;
  virtual void DeleteShared(uint64_t seq, const TDbRow& original) = 0;
  // The position in rows of the first row whose key text (detail::AppendKeyText over the
  // columns, in order) is key; -1 when none.
  virtual int FindKey(const std::vector<int>& columns, bool caseInsensitive, const std::string& key,
                      const TRowSet& rows) = 0;

  void ReadAll(std::vector<TDbRow>& rows) override;
  TDbRow Insert(const std::vector<TVariant>& values, const std::vector<bool>& assigned) override;
  TDbRow Update(const TDbRow& original, const std::vector<TVariant>& values,
                const std::vector<bool>& changed) override;
  void Delete(const TDbRow& original) override;
};
