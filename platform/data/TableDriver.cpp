#include "platform/data/TableDriver.h"

#include "platform/rtl/SysUtils.h"

namespace {

[[noreturn]] void NotShared() {
  // A dataset over a shared driver writes through the *Shared calls; reaching these is a bug.
  throw EDatabaseError("This table's rows are shared: they are written through its store");
}

}  // namespace

void TSharedTableDriver::ReadAll(std::vector<TDbRow>&) {
  NotShared();
}
TDbRow TSharedTableDriver::Insert(const std::vector<TVariant>&, const std::vector<bool>&) {
  NotShared();
}
TDbRow TSharedTableDriver::Update(const TDbRow&, const std::vector<TVariant>&,
                                  const std::vector<bool>&) {
  NotShared();
}
void TSharedTableDriver::Delete(const TDbRow&) {
  NotShared();
}
