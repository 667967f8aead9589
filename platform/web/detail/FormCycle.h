// The parts of the request cycle that reach into forms and controls: pages, answers with the
// changes, posted values and event dispatch.
#pragma once

#include <string>

#include "platform/web/Application.h"
#include "platform/web/Control.h"

namespace detail {

class TFormCycle {
 public:
  // The whole page of the form; records everything as sent.
  static std::string Page(TIWAppForm& form, const std::string& csrf, const std::string& nonce);
  // Out-of-band fragments of what changed since the last answer; false when the browser
  // needs the page again instead.
  static bool Changes(TIWAppForm& form, std::string& out);
  // The control of the form whose HTMLName is `name` (ASCII case ignored), or nullptr.
  static TIWControl* FindControl(const TIWAppForm& form, std::string_view name);
  // Applies the posted values to the form's visible, enabled input controls.
  static void ApplyValues(TIWAppForm& form, const TIWEvent& event);
  static bool Dispatch(TIWControl& control, const TIWEvent& event);
  static bool IsLight(const TIWControl& control, const TIWEvent& event) {
    return control.IsLightEvent(event.Kind);
  }
  // Makes the control's next answer carry it again (the browser showed something stale).
  static void Resend(TIWControl& control) { control.Invalidate(); }
};

}  // namespace detail
