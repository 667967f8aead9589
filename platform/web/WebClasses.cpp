#include "platform/web/WebClasses.h"

#include "platform/web/Web.h"

void RegisterWebClasses(TClassRegistry& registry) {
  for (const TClassInfo* info :
       {&TIWAppForm::StaticClassInfo(), &TIWContainerLayout::StaticClassInfo(),
        &TIWRegion::StaticClassInfo(), &TIWLabel::StaticClassInfo(), &TIWButton::StaticClassInfo(),
        &TIWEdit::StaticClassInfo(), &TIWCheckBox::StaticClassInfo(),
        &TIWRadioGroup::StaticClassInfo(), &TIWImageFile::StaticClassInfo(),
        &TIWTabControl::StaticClassInfo(), &TIWTabPage::StaticClassInfo(),
        &TIWTreeView::StaticClassInfo(), &TIWDBEdit::StaticClassInfo(),
        &TIWDBLabel::StaticClassInfo(), &TIWDBCheckBox::StaticClassInfo()})
    registry.Register(*info);
}
