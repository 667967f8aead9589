// The web framework's showcase (demo --showcase): a button, an entry whose typing is echoed
// by the server, a button that asks for confirmation first, a tree whose clicks highlight
// items, and a second form to open and close. The framework's browser tests run against it.
#pragma once

#include "platform/web/Web.h"

class TDemoMainForm : public TIWAppForm {
 public:
  explicit TDemoMainForm(TComponent* owner);

  TIWRegion* rgBanner;
  TIWLabel* lbTitle;
  TIWRegion* rgBody;
  TIWButton* btHello;
  TIWLabel* lbClicks;
  TIWLabel* lbName;
  TIWEdit* edName;
  TIWLabel* lbEcho;
  TIWButton* btReset;
  TIWLabel* lbResets;
  TIWButton* btOpen;
  TIWTabControl* tabMain;
  TIWTabPage* pgTree;
  TIWTabPage* pgAbout;
  TIWLabel* lbSelected;
  TIWTreeView* tvDemo;
  TIWLabel* lbAbout;

 private:
  void IWAppFormCreate(TObject* sender);
  void IWAppFormRender(TObject* sender);
  void btHelloClick(TObject* sender);
  void btResetClick(TObject* sender);
  void btOpenClick(TObject* sender);
  void edNameAsyncKeyUp(TObject* sender, TStringList* params);
  void tvDemoTreeItemClick(TObject* sender, TIWTreeViewItem* item);

  int FClicks = 0;
  int FResets = 0;
  int FHighlight = -1;
};

// A second form on top of the main form; Close releases it.
class TDemoSecondForm : public TIWAppForm {
 public:
  explicit TDemoSecondForm(TComponent* owner);
  TIWLabel* lbInfo;
  TIWButton* btClose;
};
