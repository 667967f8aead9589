#include "platform/forms/TerminalModalHost.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/forms/StdCtrls.h"
#include "platform/forms/TreeView.h"

namespace {

// A small dialog that moves the selected pool node under the selected target node.
class TMoveDialog : public TForm {
 public:
  explicit TMoveDialog(TComponent* owner) : TForm(owner) {
    SetCaption("Move");
    tvPool = Make<TTreeView>("tvPool");
    tvTarget = Make<TTreeView>("tvTarget");
    edName = Make<TEdit>("edName");
    cbKind = Make<TComboBox>("cbKind");
    cbKind->Items().SetCommaText("Alpha,Beta");
    ckFlag = Make<TCheckBox>("ckFlag");
    btMove = Make<TButton>("btMove");
    btMove->SetCaption("Move");
    btMove->SetOnClick([this](TObject*) {
      if (!tvPool->Selected() || !tvTarget->Selected()) throw Exception("Select both");
      tvPool->Selected()->MoveTo(nullptr);  // stays in its own tree: a stand-in move
      tvTarget->Items().AddChild(tvTarget->Selected(), tvPool->Selected()->Text());
      lbInfo->SetCaption("moved " + tvPool->Selected()->Text());
    });
    lbInfo = Make<TLabel>("lbInfo");
    btOK = Make<TButton>("btOK");
    btOK->SetCaption("OK");
    btOK->SetModalResult(mrOk);
    TTreeNode* group = tvPool->Items().AddChild(nullptr, "Group");
    tvPool->Items().AddChild(group, "Item one");
    tvPool->Items().AddChild(group, "Item two");
    tvTarget->Items().AddChild(nullptr, "Target")->SetImageIndex(3);
  }
  template <class T>
  T* Make(const char* name) {
    T* c = new T(this);
    c->SetName(name);
    return c;
  }
  TTreeView *tvPool, *tvTarget;
  TEdit* edName;
  TComboBox* cbKind;
  TCheckBox* ckFlag;
  TButton *btMove, *btOK;
  TLabel* lbInfo;
};

TEST(TerminalModalHost, CommandsActOnTheDialogUntilAButtonClosesIt) {
  std::istringstream in(
      "click btMove\n"
      "select tvPool Group/Item two\n"
      "select tvTarget 1\n"
      "click btMove\n"
      "set edName  Hello world\n"
      "choose cbKind Beta\n"
      "check ckFlag on\n"
      "frobnicate\n"
      "select tvPool 9.9\n"
      "click btOK\n"
      "click btMove\n");
  std::ostringstream out;
  TTerminalModalHost host(in, out);
  TModalHostScope scope(host);
  TMoveDialog dlg(nullptr);

  EXPECT_EQ(dlg.ShowModal(), mrOk);
  const std::string text = out.str();
  EXPECT_NE(text.find("error: Select both"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown command: frobnicate"), std::string::npos);
  EXPECT_NE(text.find("no node 9.9 in tvPool"), std::string::npos);
  EXPECT_NE(text.find("Target  (image 3)"), std::string::npos) << text;
  EXPECT_NE(text.find("lbInfo: moved Item two"), std::string::npos) << text;
  ASSERT_EQ(dlg.tvTarget->Items().Count(), 2);
  EXPECT_EQ(dlg.tvTarget->Items().Item(1)->Text(), "Item two");
  EXPECT_EQ(dlg.edName->Text(), "Hello world");
  EXPECT_EQ(dlg.cbKind->ItemIndex(), 1);
  EXPECT_TRUE(dlg.ckFlag->Checked());
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "click btMove");  // input after the closing click is left for the caller
}

TEST(TerminalModalHost, EndOfInputOrCancelDismissesTheDialog) {
  for (const char* script : {"", "show\n", "cancel\nclick btOK\n"}) {
    SCOPED_TRACE(script);
    std::istringstream in(script);
    std::ostringstream out;
    TTerminalModalHost host(in, out);
    TModalHostScope scope(host);
    TMoveDialog dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_NE(out.str().find("== Move (TForm) =="), std::string::npos);
  }
}

TEST(TerminalModalHost, NodePathsByPositionOrText) {
  TMoveDialog dlg(nullptr);
  const TTreeView& tree = *dlg.tvPool;
  struct Case {
    const char* path;
    const char* text;  // nullptr: no node
  };
  const Case cases[] = {{"1", "Group"},         {"1.2", "Item two"}, {"Group/Item one", "Item one"},
                        {"Group", "Group"},     {"2", nullptr},      {"1.0", nullptr},
                        {"1..1", nullptr},      {"", nullptr},       {"group", nullptr},
                        {"Group/Item", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TTreeNode* n = FindNodeByPath(tree, c.path);
    if (!c.text) {
      EXPECT_EQ(n, nullptr);
    } else {
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->Text(), c.text);
      EXPECT_EQ(FindNodeByPath(tree, NodePath(*n)), n);
    }
  }
}

}  // namespace
