// Forms the web framework's tests drive through TIWTestSession.
#pragma once

#include <string>
#include <vector>

#include "platform/web/TestSession.h"
#include "platform/web/Web.h"

// A form that records what happens to it, in order, into a log the test owns.
class TProbeForm : public TIWAppForm {
 public:
  TProbeForm(TComponent* owner, std::vector<std::string>* log = nullptr)
      : TIWAppForm(owner), FLog(log) {
    SetTitle("Probe");
    rgBox = Add<TIWRegion>("rgBox");
    btGo = Add<TIWButton>("btGo", rgBox);
    btGo->SetCaption("Go");
    btGo->SetOnClick([this](TObject*) { Note("click:" + edText->Text()); });
    btFail = Add<TIWButton>("btFail", rgBox);
    btFail->SetOnClick([](TObject*) { throw Exception("Broken <thing> & more"); });
    btClose = Add<TIWButton>("btClose", rgBox);
    btClose->SetOnClick([this](TObject*) { GetWebApplication()->GetActiveForm()->Release(); });
    edText = Add<TIWEdit>("edText", rgBox);
    edText->SetOnAsyncKeyUp([this](TObject*, TStringList*) { Note("keyup:" + edText->Text()); });
    lbOut = Add<TIWLabel>("lbOut", rgBox);
    tvTree = Add<TIWTreeView>("tvTree");
    tvTree->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
      Note("item:" + std::to_string(item->Index()));
      tvTree->SetSelected(item);
    });
    SetOnCreate([this](TObject*) { Note("create"); });
    SetOnRender([this](TObject*) { Note("render"); });
    SetOnDestroy([this](TObject*) { Note("destroy:" + Name()); });
  }

  template <class T>
  T* Add(const char* name, TIWControl* parent = nullptr) {
    T* c = new T(this);  // owned by the form
    c->SetName(name);
    c->SetParent(parent);
    return c;
  }

  void Note(const std::string& what) {
    if (FLog) FLog->push_back(what);
  }

  TIWRegion* rgBox;
  TIWButton* btGo;
  TIWButton* btFail;
  TIWButton* btClose;
  TIWEdit* edText;
  TIWLabel* lbOut;
  TIWTreeView* tvTree;

 private:
  std::vector<std::string>* FLog;
};

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
