#include "platform/forms/TreeView.h"

#include <algorithm>

namespace {
void Preorder(const TTreeNode* node, std::vector<TTreeNode*>& out) {
  for (int i = 0; i < node->Count(); ++i) {
    out.push_back(node->Item(i));
    Preorder(node->Item(i), out);
  }
}

bool IsWithin(const TTreeNode* node, const TTreeNode* ancestor) {
  for (const TTreeNode* n = node; n; n = n->Parent())
    if (n == ancestor) return true;
  return false;
}
}  // namespace

// --- TTreeNode ---

TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent, std::string text)
    : FOwner(owner), FParent(parent), FText(std::move(text)) {}

TTreeNode* TTreeNode::Parent() const {
  return FParent == FOwner->FRoot.get() ? nullptr : FParent;
}

int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = Parent(); p; p = p->Parent()) ++level;
  return level;
}

int TTreeNode::Index() const {
  const auto& siblings = FParent->FChildren;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FChildren[static_cast<size_t>(index)].get();
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const int i = Index() + 1;
  return i < FParent->Count() ? FParent->FChildren[static_cast<size_t>(i)].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  const int i = Index() - 1;
  return i >= 0 ? FParent->FChildren[static_cast<size_t>(i)].get() : nullptr;
}

int TTreeNode::AbsoluteIndex() const {
  std::vector<TTreeNode*> all;
  Preorder(FOwner->FRoot.get(), all);
  auto it = std::find(all.begin(), all.end(), this);
  return static_cast<int>(it - all.begin());
}

void TTreeNode::Expand(bool recursive) {
  FExpanded = true;
  if (recursive)
    for (auto& c : FChildren) c->Expand(true);
}

void TTreeNode::Collapse(bool recursive) {
  FExpanded = false;
  if (recursive)
    for (auto& c : FChildren) c->Collapse(true);
}

bool TTreeNode::Selected() const {
  return FOwner->FView.Selected() == this;
}

TTreeView& TTreeNode::TreeView() const {
  return FOwner->FView;
}

void TTreeNode::Delete() {
  FOwner->Delete(this);
}

void TTreeNode::AlphaSort(bool recurse) {
  std::stable_sort(FChildren.begin(), FChildren.end(), [](const auto& a, const auto& b) {
    return CompareText(a->FText, b->FText) < 0;
  });
  if (recurse)
    for (auto& c : FChildren) c->AlphaSort(true);
}

std::unique_ptr<TTreeNode> TTreeNode::Detach() {
  auto& siblings = FParent->FChildren;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& p) { return p.get() == this; });
  std::unique_ptr<TTreeNode> self = std::move(*it);
  siblings.erase(it);
  return self;
}

void TTreeNode::MoveTo(TTreeNode* parent) {
  if (parent && IsWithin(parent, this)) throw Exception("Cannot move a node into itself");
  TTreeNode* target = parent ? parent : FOwner->FRoot.get();
  std::unique_ptr<TTreeNode> self = Detach();
  FParent = target;
  target->FChildren.push_back(std::move(self));
}

// --- TTreeNodes ---

TTreeNodes::TTreeNodes(TTreeView& view)
    : FView(view), FRoot(new TTreeNode(this, nullptr, std::string())) {}

TTreeNodes::~TTreeNodes() = default;

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
  return AddChild(sibling ? sibling->Parent() : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
  return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& text, void* data) {
  TTreeNode* container = parent ? parent : FRoot.get();
  container->FChildren.push_back(std::unique_ptr<TTreeNode>(new TTreeNode(this, container, text)));
  TTreeNode* node = container->FChildren.back().get();
  node->FData = data;
  return node;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  return FRoot->GetFirstChild();
}

int TTreeNodes::Count() const {
  std::vector<TTreeNode*> all;
  Preorder(FRoot.get(), all);
  return static_cast<int>(all.size());
}

TTreeNode* TTreeNodes::Item(int index) const {
  std::vector<TTreeNode*> all;
  Preorder(FRoot.get(), all);
  if (index < 0 || index >= static_cast<int>(all.size()))
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return all[static_cast<size_t>(index)];
}

std::vector<TTreeNode*> TTreeNodes::TopLevel() const {
  std::vector<TTreeNode*> r;
  for (auto& c : FRoot->FChildren) r.push_back(c.get());
  return r;
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node || node == FRoot.get()) return;
  FView.NodeDeleting(node);
  node->Detach();  // the returned owner frees the node and its children here
}

void TTreeNodes::Clear() {
  FView.NodeDeleting(nullptr);
  FRoot->FChildren.clear();
}

// --- TTreeView ---

TTreeView::TTreeView(TComponent* owner)
    : TControl(owner), FItems(std::make_unique<TTreeNodes>(*this)) {}

TTreeView::~TTreeView() = default;

const TClassInfo& TTreeView::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TTreeView>("TTreeView", &TControl::StaticClassInfo())
          .Boolean("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly)
          .Event("OnChange", &TTreeView::OnChange, &TTreeView::SetOnChange)
          .Build();
  return info;
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node && &node->Owner() != FItems.get())
    throw Exception("Node does not belong to tree " + Name());
  if (node == FSelected) return;
  FSelected = node;
  if (FOnChange) FOnChange(this, node);
}

void TTreeView::FullExpand() {
  for (TTreeNode* n : FItems->TopLevel()) n->Expand(true);
}

void TTreeView::FullCollapse() {
  for (TTreeNode* n : FItems->TopLevel()) n->Collapse(true);
}

void TTreeView::AlphaSort(bool recurse) {
  FItems->FRoot->AlphaSort(recurse);
}

void TTreeView::NodeDeleting(const TTreeNode* node) {
  if (!node || (FSelected && IsWithin(FSelected, node))) FSelected = nullptr;
}
