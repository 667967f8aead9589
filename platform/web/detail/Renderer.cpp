#include "platform/web/detail/Renderer.h"

#include <functional>

#include "platform/web/AppForm.h"
#include "platform/web/StdCtrls.h"

namespace detail {

TControlIndex& TRenderer::Index() const {
  if (FIndex) return *FIndex;
  auto& form = const_cast<TIWAppForm&>(FForm);
  if (!form.FIndex || form.FIndexShape != form.FShape) {
    auto index = std::make_shared<TControlIndex>();
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* c = dynamic_cast<TIWControl*>(form.Components(i)))
        index->Children[c->Parent()].push_back(c);
    form.FIndex = std::move(index);
    form.FIndexShape = form.FShape;
  }
  FIndex = form.FIndex;
  return *FIndex;
}

const TIWLabel* TRenderer::LabelOf(const TIWControl& control) const {
  TControlIndex& index = Index();
  if (!index.LabelsIndexed) {
    for (int i = 0; i < FForm.ComponentCount(); ++i)
      if (const auto* label = dynamic_cast<const TIWLabel*>(FForm.Components(i)))
        if (label->FocusControl()) index.Labels[label->FocusControl()].push_back(label);
    index.LabelsIndexed = true;
  }
  auto it = index.Labels.find(&control);
  if (it == index.Labels.end()) return nullptr;
  for (const TIWLabel* label : it->second)
    if (label->Visible()) return label;
  return nullptr;
}

const std::vector<TIWControl*>& TRenderer::ChildrenOf(const TIWControl* container) const {
  static const std::vector<TIWControl*> kNone;
  const TControlIndex& index = Index();
  auto it = index.Children.find(container);
  return it == index.Children.end() ? kNone : it->second;
}

void TRenderer::Render(const TIWControl& control, std::string& out) {
  TIWRenderContext ctx(out, *this);
  if (!control.Visible())
    control.RenderInvisible(ctx);
  else
    control.RenderHtml(ctx);
}

void TRenderer::RenderChildren(const TIWControl* container, std::string& out) {
  if (FSelfOnly) {
    // The children stand for themselves; only which ones there are belongs to the container.
    out += "<!--";
    for (TIWControl* c : ChildrenOf(container)) {
      out += c->HTMLName();
      out += ',';
    }
    out += "-->";
    return;
  }
  for (TIWControl* c : ChildrenOf(container)) Render(*c, out);
}

std::size_t TRenderer::SelfHash(const TIWControl& control) {
  // Every control of an answer is compared; one whose class tracks its looks is rendered
  // only after its looks, what it shows of others, or the form's shape changed since its
  // hash was made.
  const bool tracked =
      control.TracksLooks() && control.Owner() == &FForm && FForm.KeepsElementHashes();
  const std::uint64_t stamp = tracked ? control.LooksStamp() : 0;
  if (tracked && control.FLooksHash != 0 && control.FLooksStamp == stamp &&
      control.FLooksAt == FForm.FLooks && control.FLooksShape == FForm.FShape)
    return control.FLooksHash;
  const std::uint64_t looks = FForm.FLooks;
  const std::uint64_t shape = FForm.FShape;
  // One buffer for all of them spares an allocation and its growth each (a hash asked for
  // during another, were there one, gets its own).
  std::string nested;
  std::string& s = FSelfOnly ? nested : FHashBuffer;
  s.clear();
  const bool was = FSelfOnly;
  FSelfOnly = true;
  Render(control, s);
  FSelfOnly = was;
  // Never 0, which stands for "not sent yet".
  const std::size_t hash = std::hash<std::string>{}(s) | 1u;
  auto& c = const_cast<TIWControl&>(control);
  // Kept only when rendering it changed nothing it reads itself.
  if (tracked && looks == FForm.FLooks && shape == FForm.FShape && stamp == c.LooksStamp()) {
    c.FLooksHash = hash;
    c.FLooksStamp = stamp;
    c.FLooksAt = looks;
    c.FLooksShape = shape;
  } else {
    c.FLooksHash = 0;
  }
  return hash;
}

void TRenderer::AppendOob(std::string& out, std::string element, std::string_view how) {
  std::size_t pos = 1;
  while (pos < element.size() && element[pos] != ' ' && element[pos] != '>' && element[pos] != '/')
    ++pos;
  // Straight into the answer: a tree's changed rows come through here one by one.
  out.append(element, 0, pos);
  out += " hx-swap-oob=\"";
  out += how;
  out += '"';
  out.append(element, pos, std::string::npos);
}

void TRenderer::ControlChanges(TIWControl& control, std::string& out) {
  const std::size_t h = SelfHash(control);
  if (h != control.FSentHash || (control.Visible() && !control.RenderChanges(out))) {
    std::string element;
    Render(control, element);
    AppendOob(out, std::move(element), "morph");
    MarkSent(control);
    return;
  }
  if (control.Visible()) {
    control.Sent();
    Changes(&control, out);
  }
}

void TRenderer::Changes(const TIWControl* container, std::string& out) {
  for (TIWControl* c : ChildrenOf(container)) ControlChanges(*c, out);
}

void TRenderer::MarkSent(TIWControl& control) {
  control.FSentHash = SelfHash(control);
  control.Sent();
  for (TIWControl* c : ChildrenOf(&control)) MarkSent(*c);
}

void TRenderer::RefreshHashes(TIWControl& control) {
  control.FSentHash = SelfHash(control);
  // A posted value shows in the control's own element and, for a tab control, in which of
  // its pages is shown; deeper controls are left to be compared as usual.
  for (TIWControl* c : ChildrenOf(&control)) c->FSentHash = SelfHash(*c);
}

void TRenderer::MarkAllSent() {
  for (TIWControl* c : ChildrenOf(nullptr)) MarkSent(*c);
}

std::size_t TRenderer::TopLevelHash() const {
  // The page's own settings belong to it too: a change of them needs the page again.
  std::string ids = FForm.Title() + '\n' + std::to_string(FForm.Color()) +
                    (FForm.LockOnSubmit() ? "L" : "l") + '\n';
  for (TIWControl* c : ChildrenOf(nullptr)) {
    ids += c->HTMLName();
    ids += ',';
  }
  return std::hash<std::string>{}(ids);
}

}  // namespace detail
