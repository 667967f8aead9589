// The renderer of a form's controls: whole elements for a page, and the answer to an event
// that carries only what changed since the browser's last answer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/web/Control.h"

class TIWAppForm;
class TIWLabel;

namespace detail {

// Children by container, for ChildrenOf, and labels by the control they name, for LabelOf.
// Asking the form's component list for every control of an answer (a cast per component
// each time) cost more than the rest of a tree click, and making the index again for every
// renderer (an answer, each posted value) still cost a tenth of a click: the form keeps it
// until a component comes or goes, a control changes container or a label what it names.
struct TControlIndex {
  std::unordered_map<const TIWControl*, std::vector<TIWControl*>> Children;
  std::unordered_map<const TIWControl*, std::vector<const TIWLabel*>> Labels;
  bool LabelsIndexed = false;  // made on the first question: most renderers never ask
};

class TRenderer {
 public:
  explicit TRenderer(const TIWAppForm& form) : FForm(form) {}

  // The controls standing directly in `container` (nullptr: the form), in component order.
  // Taken from the form's index (TControlIndex), looked up on the first call: a renderer
  // serves one page, one answer or one posted value, during which no control is added,
  // removed or moved to another parent.
  const std::vector<TIWControl*>& ChildrenOf(const TIWControl* container) const;
  // The first visible label of the form, in component order, whose FocusControl is
  // `control`; nullptr for none. From the form's index likewise.
  const TIWLabel* LabelOf(const TIWControl& control) const;
  // The control's element with its children; a placeholder for an invisible control.
  void Render(const TIWControl& control, std::string& out);
  void RenderChildren(const TIWControl* container, std::string& out);
  // Hash of the control's element with its children left out (their ids stand in).
  std::size_t SelfHash(const TIWControl& control);
  // Appends out-of-band swaps for what changed below `container` since MarkSent.
  void Changes(const TIWControl* container, std::string& out);
  // Records the control and everything inside it as being in the browser as it is now.
  void MarkSent(TIWControl& control);
  void MarkAllSent();
  // Records the element of the control and those of its direct children as they are now,
  // without touching what trees track: for state the browser itself just reported.
  void RefreshHashes(TIWControl& control);
  // Hash of what only a whole page carries: title, page settings, the top-level controls.
  std::size_t TopLevelHash() const;

  // Appends the element with `hx-swap-oob="<how>"` added to its root tag.
  static void AppendOob(std::string& out, std::string element, std::string_view how);

 private:
  friend class ::TIWRenderContext;
  void ControlChanges(TIWControl& control, std::string& out);
  TControlIndex& Index() const;

  const TIWAppForm& FForm;
  bool FSelfOnly = false;
  // Held for the renderer's life: a newer index the form makes meanwhile leaves this one be.
  mutable std::shared_ptr<TControlIndex> FIndex;
  std::string FHashBuffer;  // SelfHash's
};

}  // namespace detail
