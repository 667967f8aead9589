// Creating a web control in one call: owned by the form, named, placed in its parent.
#pragma once

#include <string>

#include "platform/rtl/MakeComponent.h"
#include "platform/web/Control.h"

// A new T owned by `owner` (the form, which frees it), named `name`, inside `parent` (on
// the form itself when nullptr).
template <class T>
T* MakeControl(TComponent* owner, const std::string& name, TIWControl* parent = nullptr) {
  T* c = MakeComponent<T>(owner, name);
  if (parent) c->SetParent(parent);
  return c;
}
