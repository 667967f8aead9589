// Creating a named component in one call, the way forms build their controls in code.
#pragma once

#include <string>

#include "platform/rtl/Classes.h"

// A new T owned by `owner` (which frees it) and named `name`.
template <class T>
T* MakeComponent(TComponent* owner, const std::string& name) {
  T* c = new T(owner);
  c->SetName(name);
  return c;
}
