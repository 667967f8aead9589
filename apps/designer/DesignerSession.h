// The designer's command interpreter: one loaded form, the package's editors, and the
// commands that list and run them. Dialogs that editors open are shown through whatever modal
// host is installed (the terminal one in the program).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/ide/FormDesigner.h"
#include "platform/rtl/TypeInfo.h"

class TDesignerSession {
 public:
  // Loads the form file at `path`, creating its root by the class the file names. Raises
  // Exception "Cannot read PATH: WHY" when the file cannot be read or is no form file of a
  // known class; the file is not touched then.
  TDesignerSession(std::string path, const TClassRegistry& classes, std::ostream& out);
  ~TDesignerSession();

  // Runs one command (words as typed). Returns false for "quit". Errors of the command are
  // printed, not raised. When the designer was told the form was modified, the form file is
  // written back (atomically) before this returns.
  bool Run(const std::vector<std::string>& words);
  // Reads commands line by line until "quit" or the end of input.
  void Interact(std::istream& in);
  // The last command run failed (its error was printed).
  bool LastFailed() const { return FLastFailed; }

  TComponent& Root() const { return *FRoot; }

 private:
  void Dispatch(const std::vector<std::string>& words);
  TComponent& Find(const std::string& name) const;
  void ListComponents();
  void ListProperties(TComponent& c);
  void SaveIfModified();

  std::string FPath;
  std::ostream& FOut;
  std::unique_ptr<TComponent> FRoot;
  std::unique_ptr<TFormDesigner> FDesigner;
  bool FLastFailed = false;
};

// The classes a form file may hold: the dialog model's controls, the dataset layer's, the
// security core's and the package's launchers.
void RegisterDesignerClasses(TClassRegistry& classes);
