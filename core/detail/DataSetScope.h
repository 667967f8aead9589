// Small guards that let the core's operations leave a bound dataset as they found it.
#pragma once

#include "platform/data/DataSet.h"

namespace detail {

// Opens a closed dataset for the length of one operation and closes it again afterwards;
// an open dataset stays open.
class TOpenScope {
 public:
  explicit TOpenScope(TDataSet& ds) : FDataSet(ds), FOpened(!ds.Active()) {
    if (FOpened) ds.Open();
  }
  ~TOpenScope() {
    if (FOpened && FDataSet.Active()) {
      try {
        FDataSet.Close();
      } catch (...) {  // a destructor must not throw; the dataset stays open then
      }
    }
  }
  TOpenScope(const TOpenScope&) = delete;
  TOpenScope& operator=(const TOpenScope&) = delete;

 private:
  TDataSet& FDataSet;
  bool FOpened;
};

// For a scan that must not disturb the cursor: keeps the controls quiet and puts the cursor
// back on the record it was on. The dataset must be open and browsing.
class TCursorKeeper {
 public:
  explicit TCursorKeeper(TDataSet& ds) : FDataSet(ds), FRecNo(ds.RecNo()) { ds.DisableControls(); }
  ~TCursorKeeper() {
    try {
      if (FDataSet.Active() && FDataSet.State() == dsBrowse && FRecNo > 0 &&
          FRecNo <= FDataSet.RecordCount())
        FDataSet.SetRecNo(FRecNo);
    } catch (...) {  // the position is a courtesy; losing it must not mask the real error
    }
    FDataSet.EnableControls();
  }
  TCursorKeeper(const TCursorKeeper&) = delete;
  TCursorKeeper& operator=(const TCursorKeeper&) = delete;

 private:
  TDataSet& FDataSet;
  int FRecNo;
};

}  // namespace detail
