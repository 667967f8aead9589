// The dialog model's classes by name, for reading form files that hold them.
#pragma once

#include "platform/rtl/TypeInfo.h"

// Registers TForm, TLabel, TButton, TEdit, TCheckBox, TComboBox, TPanel, TImage, TBevel and
// TTreeView.
void RegisterFormClasses(TClassRegistry& registry);
