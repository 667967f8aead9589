// The items of the form-policy designer's two trees.
//
// Every item keeps the name it was made from (its plain caption) in a TStringList attached to
// it; handlers read names only from there, never from the caption, which is markup. The
// caption shows the plain caption escaped. In the policies tree an item's Tag is its type tag:
// a policy item's type ordinal, -1 while it has none; -1 on component items.
//
// Icons: an item that holds children (class item, policy item) carries its URL in all three
// image references, a component item in the leaf reference only.
#pragma once

#include <string>
#include <string_view>

#include "platform/web/TreeView.h"

// The icon of a policy type in the designer (the radio group and the policies tree);
// "" for a type outside 0..3.
std::string_view PolicyTypeIconUrl(int policyType);

// The radio group item text of each policy type, in ordinal order: an icon tag and a label.
inline constexpr int kPolicyTypeCount = 4;
std::string PolicyTypeItemText(int policyType);

// The name the item was made from; "" for an item the designer did not set up.
const std::string& PlainCaption(const TIWTreeViewItem& item);

// Adds an item under parent (nullptr: top level) whose plain caption is `plain`, caption its
// escaped text and Tag `typeTag`. `branch`: the icon goes into all three image references,
// otherwise into the leaf one only; an empty URL gives no icon.
TIWTreeViewItem* AddDesignerItem(TIWTreeView& tree, TIWTreeViewItem* parent,
                                 const std::string& plain, std::string_view iconUrl, bool branch,
                                 int typeTag);

// Sets all three image references of a branch item to url ("" clears them).
void SetBranchIcon(TIWTreeViewItem& item, std::string_view url);

// The highlight look: white on blue for the highlighted item, blue text for one that lost it.
void ShowHighlighted(TIWTreeViewItem& item);
void ShowUnhighlighted(TIWTreeViewItem& item);

// The item at position index of tree, or nullptr for -1 or a position beyond the tree.
TIWTreeViewItem* ItemAt(const TIWTreeView& tree, int index);
