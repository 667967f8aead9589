// The web framework's classes by name, for reading form files that hold web forms.
#pragma once

#include "platform/rtl/TypeInfo.h"

// Registers the form class TIWAppForm, TIWContainerLayout and every control class: TIWRegion,
// TIWLabel, TIWButton, TIWEdit, TIWCheckBox, TIWRadioGroup, TIWImageFile, TIWTabControl,
// TIWTabPage, TIWTreeView, TIWDBEdit, TIWDBLabel and TIWDBCheckBox. TIWAppForm has no
// factory (the application makes its forms); a host that makes one by name does it itself.
void RegisterWebClasses(TClassRegistry& registry);
