#include "platform/forms/ScriptedModalHost.h"

TModalResult TScriptedModalHost::RunModal(TForm& form) {
  FShown.push_back(form.ClassName());
  if (FNext >= static_cast<int>(FSteps.size()))
    throw Exception("Unexpected modal dialog " + form.ClassName());
  Step& step = FSteps[static_cast<size_t>(FNext++)];
  return step(form);
}
