// TzamBindary: the base of the dataset bindings through which the security manager reads
// and writes its tables.
//
// A binding names a data source (whose DataSet is the table; may be nil) and, through its
// string properties ending in "Field", the table's columns. Every operation works through
// that dataset (Locate, Append/Post, Edit/Post, Delete), so the cursor ends where callers
// expect: a LocateKey that answers true leaves the dataset on that record. Comparisons are
// exact and case-sensitive.
//
// Bindings are owned by their security manager (or by the binding they belong to) and live
// as long as it does; they are streamed inline as Object properties. The manager watches the
// data sources: a data source that is destroyed is cleared from every binding.
//
// Errors: an operation on a binding without data source or dataset raises EDatabaseError
// naming the binding ("UserBindary has no DataSource", "The DataSource of
// GroupBindary.GroupPermissions has no DataSet"); a field property that names a column the
// table lacks raises the dataset layer's "Field 'X' not found".
//
// Thread safety: none, as the datasets'.
#pragma once

#include <string>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

class TzamSecurityManager;

namespace detail {
// The stored-when rule of the field-name properties: stored whenever they differ from their
// default, the empty string included, because "" says "this table has no such column" and
// must survive a form file (the class library's rule leaves empty strings out).
template <class G>
auto FieldStored(G get, const char* def) {
  return [get, def](const auto& binding) { return (binding.*get)() != def; };
}
}  // namespace detail

class TzamBindary : public TPersistent {
 public:
  // path: where the binding sits in its manager ("UserBindary.UserPermissions").
  TzamBindary(TzamSecurityManager& manager, TPersistent* owner, std::string path);
  ~TzamBindary() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);

  TzamSecurityManager* SecurityManager() const { return &FManager; }
  const std::string& Path() const { return FPath; }
  TPersistent* GetOwner() const override { return FOwner; }
  std::string GetNamePath() const override;

  // The table, or nullptr when there is no data source or it has no dataset.
  TDataSet* FindDataSet() const;
  // The table; raises EDatabaseError naming this binding when there is none.
  TDataSet& RequireDataSet() const;

  // The names of the key columns, in key order: one for users, groups and permissions
  // (the name), two for grants ([subject, permission]), memberships ([user, group]) and
  // permissions ([name, form]).
  virtual std::vector<std::string> KeyFields() const = 0;

  // Moves the table to the first record whose key columns hold key: a single value matches
  // the first key column, VarArrayOf with n values the first n. Answers false, cursor
  // unmoved, when no record matches. A closed table is opened (and stays open, so that the
  // cursor can stay on the record). Raises EDatabaseError for more values than key columns.
  virtual bool LocateKey(const TVariant& key);

  // True when the table holds a record whose first key column is value. Does not move the
  // cursor when the current record already is that one (an editor may have it in edit
  // mode); otherwise it locates it, as LocateKey does.
  bool ContainsKey(const std::string& value);

  // Copies the field-name properties of a binding of the same class (not the data source).
  void Assign(const TPersistent& source) override;

 protected:
  // Lets the manager re-check its dataset hooks before an operation.
  void SyncWatches() const;
  // "Field 'X' not found" for a key column, through the dataset layer.
  std::string KeyFieldList(int count) const;
  virtual void AssignFields(const TzamBindary& source) {}

 private:
  friend class TzamSecurityManager;

  void ClearDataSource() { FDataSource = nullptr; }

  TzamSecurityManager& FManager;
  TPersistent* FOwner;
  std::string FPath;
  TDataSource* FDataSource = nullptr;
};
