// What the design-time host can hold: the classes a form file may name, and the roots it can
// make by name (a dialog model TForm, a web TIWAppForm).
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

// The dialog model's controls, the web framework's form and controls, the dataset layer's,
// the security core's and the package's launchers.
void RegisterDesignerClasses(TClassRegistry& classes);

// A new, empty root of the class named `className`, in csDesigning. Raises Exception
// "unknown form class X (...)" for a class that is no form the host can make.
std::unique_ptr<TComponent> CreateDesignRoot(const std::string& className,
                                             const TClassRegistry& classes);

// The name the IDE gives a new component of class cls on root: the class name without its
// "T", followed by the first number no component of root has yet (zamIWSecurityDlg1).
std::string NewComponentName(const TComponent& root, const TClassInfo& cls);
