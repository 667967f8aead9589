// TTreeView: a tree of text nodes with image indexes and an attached pointer, as the dialog
// model's tree control. The tree owns its nodes (TTreeNodes); a node's Data is a plain pointer
// that the tree never dereferences or frees.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"

class TTreeNodes;
class TTreeView;

class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const std::string& Text() const { return FText; }
  void SetText(const std::string& v) { FText = v; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v) { FImageIndex = v; }
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int v) { FSelectedIndex = v; }
  void* Data() const { return FData; }
  void SetData(void* v) { FData = v; }

  TTreeNode* Parent() const;  // nullptr for a top-level node
  int Level() const;          // 0 for a top-level node
  int Index() const;          // position among its siblings
  int Count() const { return static_cast<int>(FChildren.size()); }
  bool HasChildren() const { return !FChildren.empty(); }
  // Raises EListError outside 0..Count()-1.
  TTreeNode* Item(int index) const;
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
  TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back().get(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // Position in the tree's preorder listing of all nodes.
  int AbsoluteIndex() const;

  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool v) { FExpanded = v; }
  void Expand(bool recursive);
  void Collapse(bool recursive);
  bool Selected() const;

  TTreeNodes& Owner() const { return *FOwner; }
  TTreeView& TreeView() const;

  // Deletes the node with its children (same as Owner().Delete(this)).
  void Delete();
  // Sorts the children by text, ignoring ASCII case (stable); with recurse, every level below.
  void AlphaSort(bool recurse);
  // Moves the node (with its children) to the end of `parent`'s children (nullptr: the top
  // level). Raises Exception when `parent` is the node itself or one of its descendants.
  void MoveTo(TTreeNode* parent);

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeNodes* owner, TTreeNode* parent, std::string text);
  std::unique_ptr<TTreeNode> Detach();

  TTreeNodes* FOwner;
  TTreeNode* FParent;  // the invisible root for top-level nodes
  std::string FText;
  int FImageIndex = -1;
  int FSelectedIndex = -1;
  void* FData = nullptr;
  bool FExpanded = false;
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView& view);
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // A node after the last of `sibling`'s siblings (nullptr: at the end of the top level).
  TTreeNode* Add(TTreeNode* sibling, const std::string& text);
  // A node after `parent`'s last child (nullptr: at the end of the top level).
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  TTreeNode* AddChildObject(TTreeNode* parent, const std::string& text, void* data);

  TTreeNode* GetFirstNode() const;  // the first top-level node, or nullptr
  int Count() const;                // every node at every level
  // The node at `index` of the preorder listing; raises EListError outside 0..Count()-1.
  TTreeNode* Item(int index) const;
  std::vector<TTreeNode*> TopLevel() const;

  void Delete(TTreeNode* node);
  void Clear();
  TTreeView& Owner() const { return FView; }

 private:
  friend class TTreeNode;
  friend class TTreeView;
  TTreeView& FView;
  std::unique_ptr<TTreeNode> FRoot;  // invisible; its children are the top level
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

class TTreeView : public TControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TTreeNodes& Items() { return *FItems; }
  const TTreeNodes& Items() const { return *FItems; }

  TTreeNode* Selected() const { return FSelected; }
  // `node` must belong to this tree (or be nullptr). Runs OnChange when the selection moves.
  void SetSelected(TTreeNode* node);

  void FullExpand();
  void FullCollapse();
  // Sorts the top-level nodes by text (ignoring ASCII case), and with recurse every level.
  void AlphaSort(bool recurse = true);

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  const TTVChangedEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TTVChangedEvent f) { FOnChange = std::move(f); }

 private:
  friend class TTreeNodes;
  void NodeDeleting(const TTreeNode* node);  // nullptr: every node

  std::unique_ptr<TTreeNodes> FItems;
  TTreeNode* FSelected = nullptr;
  bool FReadOnly = false;
  TTVChangedEvent FOnChange;
};
