// TFormDesigner: the designer of one loaded form, as a host keeps it. It answers the designer
// interface (the root, the modified notification) and records whether the form was modified,
// which tells the host to save it.
#pragma once

#include "platform/ide/DesignIntf.h"
#include "platform/rtl/Classes.h"

class TFormDesigner : public IDesigner {
 public:
  // The root stays owned by the caller and must outlive the designer.
  explicit TFormDesigner(TComponent* root) : FRoot(root) {}

  TComponent* GetRoot() const override { return FRoot; }
  void Modified() override { ++FModifiedCount; }

  bool IsModified() const { return FModifiedCount > 0; }
  int ModifiedCount() const { return FModifiedCount; }
  void ClearModified() { FModifiedCount = 0; }

 private:
  TComponent* FRoot;
  int FModifiedCount = 0;
};
