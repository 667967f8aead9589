#include "platform/web/AppForm.h"

#include <mutex>

#include "platform/rtl/TypeInfo.h"
#include "platform/web/Application.h"

namespace {
std::mutex gMainFormMutex;
TIWFormFactory& MainFormSlot() {
  static TIWFormFactory factory;  // guarded by gMainFormMutex
  return factory;
}
}  // namespace

void SetMainFormFactory(TIWFormFactory factory) {
  std::lock_guard lock(gMainFormMutex);
  MainFormSlot() = std::move(factory);
}

TIWFormFactory MainFormFactory() {
  std::lock_guard lock(gMainFormMutex);
  return MainFormSlot();
}

const TClassInfo& TIWContainerLayout::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWContainerLayout>("TIWContainerLayout", &TComponent::StaticClassInfo())
          .Build();
  return info;
}

TIWAppForm::TIWAppForm(TComponent* owner) : TComponent(owner) {
  if (TIWApplication* app = TIWApplication::Current()) app->Adopt(this);
}

TIWAppForm::~TIWAppForm() {
  // Controls go before the application forgets the form, so their notifications still
  // find a whole form.
  DestroyComponents();
  if (FApplication) FApplication->Disown(this);
}

const TClassInfo& TIWAppForm::StaticClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TIWAppForm>("TIWAppForm", &TComponent::StaticClassInfo())
          .String("Title", &TIWAppForm::Title, &TIWAppForm::SetTitle)
          .Integer("Color", &TIWAppForm::Color, &TIWAppForm::SetColor, clNone)
          .Component<TIWContainerLayout>("LayoutMgr", &TIWAppForm::LayoutMgr,
                                         &TIWAppForm::SetLayoutMgr)
          .Boolean("LockUntilLoaded", &TIWAppForm::LockUntilLoaded, &TIWAppForm::SetLockUntilLoaded,
                   true)
          .Boolean("LockOnSubmit", &TIWAppForm::LockOnSubmit, &TIWAppForm::SetLockOnSubmit, true)
          .Boolean("AllowPageAccess", &TIWAppForm::AllowPageAccess, &TIWAppForm::SetAllowPageAccess,
                   true)
          .Enum("ConnectionMode", &TIWAppForm::ConnectionMode, &TIWAppForm::SetConnectionMode,
                {"cmAny", "cmSecure"})
          .Boolean("ShowHint", &TIWAppForm::ShowHint, &TIWAppForm::SetShowHint, true)
          .Boolean("RenderInvisibleControls", &TIWAppForm::RenderInvisibleControls,
                   &TIWAppForm::SetRenderInvisibleControls)
          .Event("OnCreate", &TIWAppForm::OnCreate, &TIWAppForm::SetOnCreate)
          .Event("OnRender", &TIWAppForm::OnRender, &TIWAppForm::SetOnRender)
          .Event("OnCheckRights", &TIWAppForm::OnCheckRights, &TIWAppForm::SetOnCheckRights)
          .Event("OnDestroy", &TIWAppForm::OnDestroy, &TIWAppForm::SetOnDestroy)
          .NoFactory()
          .Build();
  return info;
}

void TIWAppForm::SetLayoutMgr(TIWContainerLayout* layout) {
  if (layout == FLayoutMgr) return;
  if (FLayoutMgr) FLayoutMgr->RemoveFreeNotification(this);
  FLayoutMgr = layout;
  if (FLayoutMgr) FLayoutMgr->FreeNotification(this);
}

void TIWAppForm::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opInsert || operation == opRemove) ShapeChanged();
  if (operation == opRemove && component == FLayoutMgr) FLayoutMgr = nullptr;
}

void TIWAppForm::Show() {
  if (!FApplication)
    throw Exception("TIWAppForm.Show: " + ClassName() + " belongs to no web application");
  FReleased = false;
  FApplication->ShowForm(this);
  DoCreate();
}

void TIWAppForm::Release() {
  FReleased = true;
}

void TIWAppForm::DoDestroy() {
  if (!FOnDestroy) return;
  try {
    FOnDestroy(this);
  } catch (...) {
    // The form goes all the same; there is nobody to report to while it is being freed.
  }
}

void TIWAppForm::DoCreate() {
  if (FCreated) return;
  FCreated = true;
  if (FOnCreate) FOnCreate(this);
}

bool TIWAppForm::CheckRights(std::string& message) {
  if (!FOnCheckRights) return true;
  bool allow = true;
  message.clear();
  try {
    FOnCheckRights(this, allow, message);
  } catch (const EDatabaseUnavailable&) {
    throw;  // not a refusal: the rights cannot be asked now (the caller's to say)
  } catch (const std::exception& e) {
    // Rights that cannot be read are not held.
    allow = false;
    message = e.what();
  }
  if (allow) return true;
  if (message.empty())
    message = "You may no longer use the form \"" + Title() + "\"; it was closed.";
  return false;
}
