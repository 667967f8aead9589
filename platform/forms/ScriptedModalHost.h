// A modal host that plays a script: each ShowModal takes the next step, which may inspect and
// act on the dialog (select tree nodes, set edits, click buttons) and returns the modal result.
// For tests of code that shows design-time dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Form.h"

class TScriptedModalHost : public TModalHost {
 public:
  using Step = std::function<TModalResult(TForm& form)>;

  // Queues a step for the next dialog shown.
  void Expect(Step step) { FSteps.push_back(std::move(step)); }
  // Queues a step that only closes the dialog with `result`.
  void ExpectClose(TModalResult result) {
    Expect([result](TForm&) { return result; });
  }

  // Raises Exception "Unexpected modal dialog TX" when no step is left.
  TModalResult RunModal(TForm& form) override;

  // Class names of the dialogs shown so far, in order.
  const std::vector<std::string>& Shown() const { return FShown; }
  int Pending() const { return static_cast<int>(FSteps.size()) - FNext; }

 private:
  std::vector<Step> FSteps;
  int FNext = 0;
  std::vector<std::string> FShown;
};
