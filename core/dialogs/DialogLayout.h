// Building blocks for the security core's design-time dialogs, so that every dialog names,
// frames and captions its controls the same way.
#pragma once

#include "platform/forms/StdCtrls.h"
#include "platform/rtl/MakeComponent.h"

namespace detail {

inline TButton* MakeDialogButton(TForm* form, const char* name, const char* caption) {
  TButton* b = MakeComponent<TButton>(form, name);
  b->SetCaption(caption);
  return b;
}

// The frame every design-time dialog shares: a fixed dialog border, centred on the screen.
inline void SetDialogFrame(TForm& form, const char* caption) {
  form.SetCaption(caption);
  form.SetBorderStyle(bsDialog);
  form.SetPosition(poScreenCenter);
}

}  // namespace detail
