// TTreeFind: a find box over a web tree. What is typed filters the tree, as it is typed, to
// the top-level items whose text contains it (ASCII letters compared without case), with what
// is below them, and a count beside the box ("12 of 10,001"); emptying the box, or Escape,
// shows every item again. The tree's items, positions and indexes are untouched: highlights
// and commands work on a filtered tree as on the whole one.
//
// Ownership: the find component, its entry and its count are the form's components (freed
// with it); the tree is the form's too. Make the find where the box is to stand (before the
// tree, for the box to show above it), then Attach the tree (after giving the tree its
// caption label, whose text names the box too: "Find Users").
#pragma once

#include <functional>
#include <string>

#include "platform/web/Web.h"

class TTreeFind : public TComponent {
 public:
  // The text an item is found by (its caption is markup).
  using TItemText = std::function<std::string(const TIWTreeViewItem& item)>;

  // Makes the box and its count in `parent`, named name + "Find" and name + "Found".
  TTreeFind(TIWAppForm& form, const std::string& name, TIWControl* parent);
  ~TTreeFind() override;

  // The text a top-level row the tree keeps as a key is found by, as `text` gives it for the
  // item made from the key.
  using TKeyText = std::function<const std::string&(std::uint32_t key)>;

  // Without `text` an item is found by its caption's text (tags dropped, entities read), and
  // a row kept as a key by the caption its tree's maker tells. Without `keys`, filtering
  // makes the tree's rows kept as keys.
  void Attach(TIWTreeView& tree, TItemText text = {}, TKeyText keys = {});
  TIWEdit* Box() const { return FBox; }
  TIWLabel* Count() const { return FCount; }
  const std::string& Text() const { return FText; }

  // Shows or hides the box and its count; a hidden box filters nothing.
  void SetShown(bool shown);
  bool Shown() const { return FShown; }
  // Filters by `text` ("" shows all), as typing it does.
  void SetText(const std::string& text);
  // Counts again (the tree's items changed): call it in the form's render step.
  void Update();

  // "12 of 10,001".
  static std::string CountText(int shown, int all);
  // The text a caption shows: its markup's tags dropped and its entities read.
  static std::string CaptionText(const std::string& caption);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TIWRegion* FRow;
  TIWEdit* FBox;
  TIWLabel* FCount;
  TIWTreeView* FTree = nullptr;
  TItemText FItemText;
  TKeyText FKeyText;
  std::string FText;  // lower-case
  bool FShown = true;
};
