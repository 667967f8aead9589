#include "apps/demo/DemoMainForm.h"
#include "platform/web/MakeControl.h"

namespace {

const char* kCaptionStyleOn = "<span style=\"background-color:blue\">";

}  // namespace

TDemoMainForm::TDemoMainForm(TComponent* owner) : TIWAppForm(owner) {
  SetTitle("Demo");
  rgBanner = MakeControl<TIWRegion>(this, "rgBanner", nullptr);
  rgBanner->SetAlign(alTop);
  rgBanner->SetColor(16311509);
  rgBanner->SetLayout(rlHorizontal);
  lbTitle = MakeControl<TIWLabel>(this, "lbTitle", rgBanner);
  lbTitle->SetCaption("Web framework demo");
  lbTitle->Font().SetBold(true);
  lbTitle->SetHeadingLevel(1);

  rgBody = MakeControl<TIWRegion>(this, "rgBody", nullptr);
  rgBody->SetAlign(alClient);
  btHello = MakeControl<TIWButton>(this, "btHello", rgBody);
  btHello->SetCaption("Click me");
  btHello->SetOnClick([this](TObject* s) { btHelloClick(s); });
  lbClicks = MakeControl<TIWLabel>(this, "lbClicks", rgBody);

  lbName = MakeControl<TIWLabel>(this, "lbName", rgBody);
  lbName->SetCaption("Your name:");
  edName = MakeControl<TIWEdit>(this, "edName", rgBody);
  lbName->SetFocusControl(edName);
  edName->SetOnAsyncKeyUp([this](TObject* s, TStringList* p) { edNameAsyncKeyUp(s, p); });
  lbEcho = MakeControl<TIWLabel>(this, "lbEcho", rgBody);

  btReset = MakeControl<TIWButton>(this, "btReset", rgBody);
  btReset->SetCaption("Reset counter");
  btReset->ScriptEvents().SetValue(
      "onClick", "return confirm(\"Are you sure you want to reset the counter?\");");
  btReset->SetOnClick([this](TObject* s) { btResetClick(s); });
  lbResets = MakeControl<TIWLabel>(this, "lbResets", rgBody);

  btOpen = MakeControl<TIWButton>(this, "btOpen", rgBody);
  btOpen->SetCaption("Open a second form");
  btOpen->SetOnClick([this](TObject* s) { btOpenClick(s); });

  tabMain = MakeControl<TIWTabControl>(this, "tabMain", rgBody);
  pgTree = MakeControl<TIWTabPage>(this, "pgTree", tabMain);
  pgTree->SetTitle("Tree");
  pgAbout = MakeControl<TIWTabPage>(this, "pgAbout", tabMain);
  pgAbout->SetTitle("About");
  lbAbout = MakeControl<TIWLabel>(this, "lbAbout", pgAbout);
  lbAbout->SetCaption("Every event goes to the server; its answer carries what changed.");

  lbSelected = MakeControl<TIWLabel>(this, "lbSelected", pgTree);
  tvDemo = MakeControl<TIWTreeView>(this, "tvDemo", pgTree);
  tvDemo->SetUseFrame(true);
  tvDemo->SetHint("Demo tree");
  tvDemo->SetOnTreeItemClick([this](TObject* s, TIWTreeViewItem* i) { tvDemoTreeItemClick(s, i); });

  SetOnCreate([this](TObject* s) { IWAppFormCreate(s); });
  SetOnRender([this](TObject* s) { IWAppFormRender(s); });
}

void TDemoMainForm::IWAppFormCreate(TObject*) {
  const char* groups[] = {"Fruit", "Vegetables", "<Markup & such>"};
  const char* leaves[][3] = {{"Apple", "Banana", "Cherry"},
                             {"Carrot", "Leek", "Onion"},
                             {"<b>not bold</b>", "a & b", "\"quoted\""}};
  for (int g = 0; g < 3; ++g) {
    TIWTreeViewItem* group = tvDemo->Items().Add();
    group->SetCaption(HtmlEscape(groups[g]));
    group->SetName(tvDemo->HTMLName() + std::to_string(group->Index()));
    group->SetData(std::make_unique<TStringList>());
    static_cast<TStringList*>(group->Data())->Add(groups[g]);
    for (const char* leaf : leaves[g]) {
      TIWTreeViewItem* item = tvDemo->Items().Add(group);
      item->SetCaption(HtmlEscape(leaf));
      item->SetName(tvDemo->HTMLName() + std::to_string(item->Index()));
      item->SetData(std::make_unique<TStringList>());
      static_cast<TStringList*>(item->Data())->Add(leaf);
    }
  }
}

void TDemoMainForm::IWAppFormRender(TObject*) {
  lbClicks->SetCaption("Clicks: " + std::to_string(FClicks));
  lbResets->SetCaption("Resets: " + std::to_string(FResets));
}

void TDemoMainForm::btHelloClick(TObject*) {
  ++FClicks;
}

void TDemoMainForm::btResetClick(TObject*) {
  FClicks = 0;
  ++FResets;
}

void TDemoMainForm::btOpenClick(TObject*) {
  CreateIWForm<TDemoSecondForm>()->Show();
}

void TDemoMainForm::edNameAsyncKeyUp(TObject*, TStringList*) {
  lbEcho->SetCaption(edName->Text().empty() ? std::string() : "Hello, " + edName->Text() + "!");
}

void TDemoMainForm::tvDemoTreeItemClick(TObject*, TIWTreeViewItem* item) {
  auto plain = [](TIWTreeViewItem* i) { return static_cast<TStringList*>(i->Data())->Strings(0); };
  if (FHighlight >= 0 && FHighlight < tvDemo->Items().Count()) {
    TIWTreeViewItem* old = tvDemo->Items().Items(FHighlight);
    old->Font().SetColor(clBlue);
    old->SetCaption(HtmlEscape(plain(old)));
  }
  FHighlight = item->Index();
  tvDemo->SetSelected(item);
  tvDemo->SetSelectedName(item->Name());
  item->Font().SetColor(clWhite);
  item->SetCaption(kCaptionStyleOn + HtmlEscape(plain(item)) + "</span>");
  lbSelected->SetCaption("Selected: " + plain(item));
}

TDemoSecondForm::TDemoSecondForm(TComponent* owner) : TIWAppForm(owner) {
  SetTitle("Second form");
  lbInfo = MakeControl<TIWLabel>(this, "lbInfo", nullptr);
  lbInfo->SetCaption("This is the second form.");
  lbInfo->SetHeadingLevel(1);
  btClose = MakeControl<TIWButton>(this, "btClose", nullptr);
  btClose->SetCaption("Close");
  btClose->SetOnClick([this](TObject*) { GetWebApplication()->GetActiveForm()->Release(); });
}
