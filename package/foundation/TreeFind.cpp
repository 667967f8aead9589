#include "package/foundation/TreeFind.h"

#include <string_view>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "platform/web/MakeControl.h"

namespace {

std::string Grouped(int n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

TTreeFind::TTreeFind(TIWAppForm& form, const std::string& name, TIWControl* parent)
    : TComponent(&form) {
  SetName(name);
  FRow = MakeControl<TIWRegion>(&form, name + "Row", parent);
  FRow->SetLayout(rlHorizontal);
  FBox = MakeControl<TIWEdit>(&form, name + "Find", FRow);
  FBox->SetPlaceholder("Find");
  FBox->SetHint("Find");
  FBox->SetClearOnEscape(true);
  FBox->SetMaxLength(200);
  FBox->SetOnAsyncKeyUp([this](TObject*, TStringList*) { SetText(FBox->Text()); });
  FBox->FreeNotification(this);
  FCount = MakeControl<TIWLabel>(&form, name + "Found", FRow);
  FCount->Font().SetColor(0x595959);  // a grey that reads on white
  FCount->SetLive(true);              // the count is what typing in the box changes
  FCount->FreeNotification(this);
}

TTreeFind::~TTreeFind() {
  if (FTree) FTree->RemoveFreeNotification(this);
  if (FBox) FBox->RemoveFreeNotification(this);
  if (FCount) FCount->RemoveFreeNotification(this);
}

void TTreeFind::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FTree) FTree = nullptr;
  if (component == FBox) FBox = nullptr;
  if (component == FCount) FCount = nullptr;
}

void TTreeFind::Attach(TIWTreeView& tree, TItemText text, TKeyText keys) {
  if (FTree) FTree->RemoveFreeNotification(this);
  FTree = &tree;
  FTree->FreeNotification(this);
  FItemText = std::move(text);
  FKeyText = std::move(keys);
  // Six boxes all called "Find" would leave a screen reader guessing: each is named after
  // the caption of its tree, when the tree has one.
  if (FBox) {
    FBox->SetHint("Find");
    if (const TComponent* form = Owner())
      for (int i = 0; i < form->ComponentCount(); ++i)
        if (const auto* label = dynamic_cast<const TIWLabel*>(form->Components(i));
            label && label->FocusControl() == &tree && !label->Caption().empty())
          FBox->SetHint("Find " + label->Caption());
  }
  SetText(FBox ? FBox->Text() : std::string());
}

void TTreeFind::SetShown(bool shown) {
  FShown = shown;
  FRow->SetVisible(shown);
  if (!shown) SetText("");
}

void TTreeFind::SetText(const std::string& text) {
  if (FBox && FBox->Text() != text) FBox->SetText(text);
  const std::string folded = LowerCase(text);
  if (!FTree) {
    FText = folded;
    return;
  }
  if (folded != FText || FTree->Filtered() != !folded.empty()) {
    FText = folded;
    if (FText.empty()) {
      FTree->SetItemFilter({});
    } else {
      auto found = [this](const std::string& text) {
        return LowerCase(text).find(FText) != std::string::npos;
      };
      // Rows the tree keeps as keys are asked without being made, where their text is known.
      TIWTreeView::TKeyFilter keys;
      const TIWTreeViewItemMaker* maker = FTree->ItemMaker();
      if (FKeyText)
        keys = [this, found](std::uint32_t key) { return found(FKeyText(key)); };
      else if (!FItemText && maker && maker->KnowsCaptions())
        keys = [found, maker](std::uint32_t key) {
          return found(CaptionText(*maker->KeyCaption(key)));
        };
      FTree->SetItemFilter(
          [this, found](const TIWTreeViewItem& item) {
            return found(FItemText ? FItemText(item) : CaptionText(item.Caption()));
          },
          std::move(keys));
    }
  }
  Update();
}

void TTreeFind::Update() {
  if (!FCount) return;
  if (!FTree || FText.empty()) {
    FCount->SetCaption("");
    return;
  }
  FCount->SetCaption(CountText(FTree->ShownTopCount(), FTree->TopCount()));
}

std::string TTreeFind::CaptionText(const std::string& caption) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
      {"&quot;", '"'}, {"&#39;", '\''}, {"&#x27;", '\''}};
  std::string out;
  bool inTag = false;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (inTag) {
      inTag = c != '>';
      continue;
    }
    if (c == '<') {
      inTag = true;
      continue;
    }
    if (c == '&') {
      const std::string_view rest = std::string_view(caption).substr(i);
      bool read = false;
      for (const auto& [entity, ch] : kEntities)
        if (rest.substr(0, entity.size()) == entity) {
          out += ch;
          i += entity.size() - 1;
          read = true;
          break;
        }
      if (read) continue;
    }
    out += c;
  }
  return out;
}

std::string TTreeFind::CountText(int shown, int all) {
  return Grouped(shown) + " of " + Grouped(all);
}
