#include "core/detail/DataSetWatch.h"

namespace detail {

struct TDataSetWatch::Link {
  TDataSetNotifyEvent Previous;
  TDataSetNotifyEvent Mine;
};

namespace {

// The handler installed in the dataset. Its type identifies it, so that unhooking can tell
// whether it is still the one installed.
struct Chained {
  std::shared_ptr<TDataSetWatch::Link> L;
  std::shared_ptr<bool> Live;
  void operator()(TDataSet* ds) const {
    if (L->Previous) L->Previous(ds);
    if (*Live && L->Mine) L->Mine(ds);
  }
};

using Getter = const TDataSetNotifyEvent& (TDataSet::*)() const;
using Setter = void (TDataSet::*)(TDataSetNotifyEvent);

struct Slot {
  Getter Get;
  Setter Set;
  TDataSetNotifyEvent TDataSetHandlers::*Mine;
};

const Slot kSlots[5] = {
    {&TDataSet::BeforeEdit, &TDataSet::SetBeforeEdit, &TDataSetHandlers::BeforeEdit},
    {&TDataSet::BeforePost, &TDataSet::SetBeforePost, &TDataSetHandlers::BeforePost},
    {&TDataSet::AfterPost, &TDataSet::SetAfterPost, &TDataSetHandlers::AfterPost},
    {&TDataSet::BeforeDelete, &TDataSet::SetBeforeDelete, &TDataSetHandlers::BeforeDelete},
    {&TDataSet::AfterDelete, &TDataSet::SetAfterDelete, &TDataSetHandlers::AfterDelete},
};

}  // namespace

TDataSetWatch::TDataSetWatch(TDataSet& ds, TDataSetHandlers mine)
    : FDataSet(&ds), FLive(std::make_shared<bool>(true)) {
  for (int i = 0; i < 5; ++i) {
    const Slot& s = kSlots[i];
    FLinks[i] = std::make_shared<Link>(Link{(ds.*s.Get)(), std::move(mine.*s.Mine)});
    (ds.*s.Set)(Chained{FLinks[i], FLive});
  }
}

TDataSetWatch::~TDataSetWatch() {
  *FLive = false;
  if (!FDataSet) return;
  for (int i = 0; i < 5; ++i) {
    const Slot& s = kSlots[i];
    const Chained* installed = (FDataSet->*s.Get)().target<Chained>();
    if (installed && installed->L == FLinks[i]) (FDataSet->*s.Set)(FLinks[i]->Previous);
  }
}

}  // namespace detail
