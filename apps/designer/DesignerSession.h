// The designer's command interpreter: one loaded form, the package's editors, and the
// commands that list and run them. Dialogs that editors open are shown through whatever modal
// host is installed (the terminal one in the program).
//
// Two ways to work: a one-shot command (the program's arguments) saves the form file as soon
// as the command changed the form; at the prompt, changes stay in memory until "save", with
// "undo" taking back the last one, and "quit" asks before it drops unsaved changes.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/ide/FormDesigner.h"
#include "platform/ide/PropertyEditor.h"
#include "platform/rtl/TypeInfo.h"

class TDesignerSession {
 public:
  enum class TSaving { EachChange, OnSave };

  // Loads the form file at `path` (LoadDesignForm: the file is not touched when it cannot be
  // read). `in` answers the questions commands ask (a value to choose, save at quit); the
  // prompt reads its commands from it too.
  TDesignerSession(std::string path, const TClassRegistry& classes, std::istream& in,
                   std::ostream& out, TSaving saving = TSaving::EachChange);
  ~TDesignerSession();

  // Runs one command (words as typed). Returns false once the session ends ("quit"). Errors
  // of the command are printed, not raised.
  bool Run(const std::vector<std::string>& words);
  // Reads commands line by line until "quit" or the end of input.
  void Interact();
  // The last command run failed (its error was printed).
  bool LastFailed() const { return FLastFailed; }
  // The form differs from the file as last loaded or saved.
  bool Unsaved() const;

  TComponent& Root() const { return *FRoot; }

 private:
  void Dispatch(const std::vector<std::string>& words);
  TComponent& Find(const std::string& name) const;
  // The components a property command acts on, and where its property name stands: the one
  // named at words[at] (when there is one of that name and more words follow), else the
  // selection.
  std::vector<TPersistent*> Targets(const std::vector<std::string>& words, size_t at,
                                    size_t minRest, size_t& next) const;
  std::string Names(const std::vector<TPersistent*>& targets) const;
  void PropertyCommand(const std::vector<std::string>& words);
  void EditValueList(TPropertyEditor& editor, const std::string& label);
  void ComponentEditorCommand(const std::vector<std::string>& words);
  void ListComponents();
  void ListProperties(const std::vector<TPersistent*>& targets);
  void Select(const std::vector<std::string>& words);
  void Add(const std::vector<std::string>& words);
  void Remove(const std::vector<std::string>& words);
  void Undo();
  void Save();
  // At quit with unsaved changes: true when the session may end.
  bool ConfirmQuit();
  // Where the form's SQLite connections with a relative path look, after a database error.
  std::string DatabaseHint() const;
  // Replaces the form by the one text describes (undo).
  void Replace(const std::string& text);
  std::string Text() const;

  std::string FPath;
  const TClassRegistry& FClasses;
  std::istream& FIn;
  std::ostream& FOut;
  TSaving FSaving;
  std::unique_ptr<TComponent> FRoot;
  std::unique_ptr<TFormDesigner> FDesigner;
  std::vector<std::string> FSelection;  // component names: a removed one drops out
  std::vector<std::string> FUndo;       // the form's text before each change, oldest first
  std::string FSavedText;               // the form's text as last loaded or saved
  bool FLastFailed = false;
};
