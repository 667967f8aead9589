// TIWTestSession: a browser session without a browser, for tests of forms and controls.
// It runs the same request cycle the server runs (TIWApplication::HandlePage/HandleEvent)
// and behaves like the framework's page script: it posts the active form's id, the control,
// the event and the input values the "user" typed; after an answer that asks for the page
// again it loads the page again, as the browser does.
//
// While the session lives its application is the thread's current one, so a test can create
// forms directly (CreateIWForm<T>()). One test session per thread at a time.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/web/Application.h"
#include "platform/web/TreeView.h"

class TIWTestSession {
 public:
  explicit TIWTestSession(TIWFormFactory mainForm = {});
  ~TIWTestSession();

  TIWApplication& App() { return *FApp; }
  TIWAppForm* ActiveForm() const { return FApp->ActiveForm(); }
  // The active form's control of that name, cast to T (nullptr when absent or of another
  // class).
  template <class T>
  T* Find(std::string_view name) const {
    TIWAppForm* form = ActiveForm();
    return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
  }

  // Loads the page (the active form, the main form when none).
  const TIWAnswer& Load();
  // The last page loaded.
  const std::string& Page() const { return FPage; }
  // The id of the form the last page showed (events carry it).
  const std::string& PageFormId() const { return FPageFormId; }

  // What the user typed or chose: the value posted for that input name (a control's
  // HTMLName) with every following event, until the next page load.
  void SetValue(std::string_view name, std::string value);
  // Events, as the page script sends them. Each returns the answer (after a reload answer
  // the page has been loaded again, and Page() is the new one).
  const TIWAnswer& Click(std::string_view control);
  const TIWAnswer& KeyUp(std::string_view edit, std::string text);
  const TIWAnswer& ClickItem(std::string_view tree, const TIWTreeViewItem& item);
  // The browser opening a branch whose children it has not got.
  const TIWAnswer& ExpandItem(std::string_view tree, const TIWTreeViewItem& item);
  // The browser scrolling towards top-level rows it has not got: it wants `total` in all.
  const TIWAnswer& MoreRows(std::string_view tree, int total);
  // The browser scrolling onto a block: it wants the shown top-level rows from..to-1.
  const TIWAnswer& MoreRows(std::string_view tree, int from, int to);
  // Type-ahead the page could not answer: `text` typed, looked for from shown position `from`.
  const TIWAnswer& SeekRow(std::string_view tree, int from, std::string_view text);
  const TIWAnswer& Post(TIWEvent event);

 private:
  std::unique_ptr<TIWApplication> FApp;
  TIWApplication::TScope FScope;
  std::map<std::string, std::string> FValues;
  std::string FPage;
  std::string FPageFormId;
  TIWAnswer FAnswer;
};
