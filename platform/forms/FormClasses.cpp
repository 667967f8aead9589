#include "platform/forms/FormClasses.h"

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TreeView.h"

void RegisterFormClasses(TClassRegistry& registry) {
  for (const TClassInfo* info :
       {&TForm::StaticClassInfo(), &TLabel::StaticClassInfo(), &TButton::StaticClassInfo(),
        &TEdit::StaticClassInfo(), &TCheckBox::StaticClassInfo(), &TComboBox::StaticClassInfo(),
        &TPanel::StaticClassInfo(), &TImage::StaticClassInfo(), &TBevel::StaticClassInfo(),
        &TTreeView::StaticClassInfo()})
    registry.Register(*info);
}
