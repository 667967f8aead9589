#include "core/Policy.h"

#include "core/FormPolicy.h"

std::vector<std::string> SplitComponentNames(const std::string& text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    names.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

std::string JoinComponentNames(const TStrings& names) {
  std::string text;
  for (int i = 0; i < names.Count(); ++i) {
    if (i) text += ',';
    text += names.Strings(i);
  }
  return text;
}

const TClassInfo& TzamPolicyItem::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamPolicyItem>("TzamPolicyItem", &TCollectionItem::StaticClassInfo())
          .String("Name", &TzamPolicyItem::Name, &TzamPolicyItem::SetName)
          .Integer("PolicyType", &TzamPolicyItem::PolicyType, &TzamPolicyItem::SetPolicyType, 0)
          .Object<TStringList>("Components", &TzamPolicyItem::Components)
          .Build();
  return info;
}

TzamPolicyItem::TzamPolicyItem(TCollection* collection)
    : TCollectionItem(collection), FComponents(std::make_unique<TStringList>()) {
  // Component names are identifiers of one form; keep them exactly as given.
  FComponents->SetCaseSensitive(true);
}

TzamPolicyItem::~TzamPolicyItem() = default;

void TzamPolicyItem::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TzamPolicyItem*>(&source);
  if (!other) return TCollectionItem::Assign(source);
  FName = other->FName;
  FPolicyType = other->FPolicyType;
  FComponents->Assign(*other->FComponents);
}

const TClassInfo& TzamPolicy::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TzamPolicy>("TzamPolicy", &TCollection::StaticClassInfo()).NoFactory().Build();
  return info;
}

TzamPolicy::TzamPolicy(TzamFormPolicy* formPolicy)
    : TTypedCollection<TzamPolicyItem>(formPolicy), FFormPolicy(formPolicy) {}

TzamPolicyItem* TzamPolicy::Find(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Name() == name) return Items(i);
  return nullptr;
}
