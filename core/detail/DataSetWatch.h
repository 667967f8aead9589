// Hooks the manager's handlers into a bound dataset's events without losing the host's.
//
// A dataset has one handler per event. The watch chains: it keeps the handler it found,
// installs one that calls that handler first and then the manager's, and on removal puts the
// old handler back if its own is still the installed one (if someone chained over it since,
// it only goes quiet). A handler installed later by replacing, not chaining, ends the
// watch's part: hosts that set dataset events themselves should do so before binding.
#pragma once

#include <memory>

#include "platform/data/DataSet.h"

namespace detail {

struct TDataSetHandlers {
  TDataSetNotifyEvent BeforeEdit, BeforePost, AfterPost, BeforeDelete, AfterDelete;
};

class TDataSetWatch {
 public:
  TDataSetWatch(TDataSet& ds, TDataSetHandlers mine);
  ~TDataSetWatch();  // unhooks
  TDataSetWatch(const TDataSetWatch&) = delete;
  TDataSetWatch& operator=(const TDataSetWatch&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  // The dataset is being destroyed: forget it without touching it.
  void Forget() { FDataSet = nullptr; }

  struct Link;  // one chained event (internal)

 private:
  TDataSet* FDataSet;
  std::shared_ptr<bool> FLive;  // shared with the installed handlers; false after unhooking
  std::shared_ptr<Link> FLinks[5];
};

}  // namespace detail
