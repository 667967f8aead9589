// The demo's forms designed as form files: apps/demo/NAME.json is compiled into the binary
// (cmake/embed.cmake), so a build or an installed copy needs nothing beside it, and the form
// the designer edits is the one the demo shows once it is rebuilt.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

// Where the form file `name` comes from, for messages: "apps/demo/OrderForm.json".
std::string DemoFormFilePath(std::string_view name);

// Reads the embedded form file `name` ("OrderForm.json") into root, whose class declares the
// handlers the file names. A file that does not read raises Exception
// "apps/demo/OrderForm.json: line L, column C: WHAT".
void ReadDemoFormFile(std::string_view name, TComponent& root);

// The component `name` that a form file made, as the form's code expects it; Exception
// "apps/demo/NAME: the form has no TIWButton btSave" when the file lacks it.
template <class T>
T* DemoFormPart(TComponent& root, std::string_view file, std::string_view name) {
  T* part = dynamic_cast<T*>(root.FindComponent(name));
  if (!part) {
    std::string message = DemoFormFilePath(file);
    message.append(": the form has no ").append(T::StaticClassInfo().Name()).append(" ");
    message.append(name);
    throw Exception(message);
  }
  return part;
}
