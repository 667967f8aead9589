// Layout helpers shared by the user and group editors.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/data/DataSource.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/AppForm.h"
#include "platform/web/Application.h"
#include "platform/web/DBCtrls.h"
#include "platform/web/MakeControl.h"
#include "platform/web/StdCtrls.h"

namespace detail {

inline constexpr TColor kEditorBannerColor = 16311509;  // light blue
// The notes' red, dark enough to read as small text on white.
inline constexpr TColor kEditorNoteColor = 0x0000B4;

inline TIWLabel* MakeLabel(TIWAppForm* form, const char* name, TIWControl* parent,
                           const char* caption) {
  TIWLabel* l = MakeControl<TIWLabel>(form, name, parent);
  l->SetCaption(caption);
  return l;
}

// An entry that edits the record its opener put into edit or insert mode, shown as text
// while the record cannot be edited.
inline TIWDBEdit* MakeRecordEntry(TIWAppForm* form, const char* name, TIWControl* parent) {
  TIWDBEdit* e = MakeControl<TIWDBEdit>(form, name, parent);
  e->SetAutoEditable(false);
  e->SetNonEditableAsLabel(true);
  e->SetMaxLength(0);
  return e;
}

// A captioned record entry: the label `labelName` focusing the entry `entryName`, in that order.
inline TIWDBEdit* MakeLabelledEntry(TIWAppForm* form, const char* labelName, const char* entryName,
                                    TIWControl* parent, const char* caption, TIWLabel*& label) {
  label = MakeLabel(form, labelName, parent, caption);
  TIWDBEdit* entry = MakeRecordEntry(form, entryName, parent);
  label->SetFocusControl(entry);
  return entry;
}

// The editor's closing row "rgButtons" with cbOK and btCancel, each calling its handler.
inline void MakeOkCancelRow(TIWAppForm* form, TIWControl* parent, TIWButton*& ok,
                            TIWButton*& cancel, TNotifyEvent onOk, TNotifyEvent onCancel) {
  TIWRegion* buttons = MakeControl<TIWRegion>(form, "rgButtons", parent);
  buttons->SetLayout(rlHorizontal);
  ok = MakeControl<TIWButton>(form, "cbOK", buttons);
  ok->SetCaption("OK");
  ok->SetPrimary(true);
  ok->SetOnClick(std::move(onOk));
  cancel = MakeControl<TIWButton>(form, "btCancel", buttons);
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);  // Escape
  cancel->SetOnClick(std::move(onCancel));
}

// A red note under an entry, hidden until OK has something to say about what was typed there;
// the entry is marked invalid while it shows, and screen readers read it out.
inline TIWLabel* MakeEntryNote(TIWAppForm* form, const char* name, TIWControl* parent,
                               TIWEdit* entry = nullptr) {
  TIWLabel* note = MakeLabel(form, name, parent, "");
  note->Font().SetColor(kEditorNoteColor);
  note->SetLive(true);
  note->SetVisible(false);
  if (entry) entry->SetErrorNote(note);
  return note;
}

struct TEntryNote {
  const TIWDBEdit* Entry;
  TIWLabel* Note;
};

inline void HideEntryNotes(std::initializer_list<TEntryNote> notes) {
  for (const TEntryNote& n : notes) n.Note->SetVisible(false);
}

// A rule of the table that the typed record broke is told beside the entry of the field it
// names, where the administrator corrects it; false when no entry edits one of its fields
// (the caller lets it go to the form's error line then).
inline bool ShowBesideEntry(const EDatabaseConstraint& e, std::initializer_list<TEntryNote> notes) {
  for (const TEntryNote& n : notes)
    for (const std::string& field : e.Fields)
      if (!n.Entry->DataField().empty() && SameText(n.Entry->DataField(), field)) {
        n.Note->SetCaption(e.Message());
        n.Note->SetVisible(true);
        return true;
      }
  return false;
}

inline TDataSource* MakeDataSource(TIWAppForm* form, const char* name) {
  TDataSource* ds = new TDataSource(form);  // owned by the form
  ds->SetName(name);
  return ds;
}

// The banner region with its icon and bold caption; returns the region below it.
inline TIWRegion* MakeEditorFrame(TIWAppForm* form, const std::string& iconUrl, const char* caption,
                                  TIWRegion*& banner, TIWImageFile*& image, TIWLabel*& title) {
  banner = MakeControl<TIWRegion>(form, "IWRegion2", nullptr);
  banner->SetAlign(alTop);
  banner->SetLayout(rlHorizontal);
  banner->SetColor(kEditorBannerColor);
  image = MakeControl<TIWImageFile>(form, "IWImageFile1", banner);
  image->ImageFile().SetURL(iconUrl);
  title = MakeLabel(form, "lbFormPolicy", banner, caption);
  title->Font().SetBold(true);
  title->SetHeadingLevel(1);
  form->SetTitle(caption);
  TIWRegion* body = MakeControl<TIWRegion>(form, "IWRegion1", nullptr);
  body->SetAlign(alClient);
  return body;
}

// For an editor that goes without OK or Cancel (its rights were withdrawn, the session
// ended): its record must not stay in insert or edit mode, or the next move of the cursor
// would post what was typed so far.
inline void CancelPendingEdit(const TDataSource& source) noexcept {
  TDataSet* ds = source.DataSet();
  if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
  try {
    ds->Cancel();
  } catch (...) {
    // The editor is being freed; there is nobody to report to.
  }
}

// Releases the session's active form (the editor itself, while it is shown).
inline void ReleaseActiveForm(TIWAppForm& form) {
  if (TIWApplication* app = form.GetWebApplication())
    if (TIWAppForm* active = app->GetActiveForm()) active->Release();
}

}  // namespace detail
