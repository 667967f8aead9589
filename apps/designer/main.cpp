// designer FORM.json [COMMAND ARGS...]: opens a form file with the package registered and
// runs one command, or reads commands from the terminal. Dialogs are shown in the terminal.
#include <iostream>
#include <string>
#include <vector>

#include "DesignerSession.h"
#include "package/design/uIWSecuReg.h"
#include "platform/forms/TerminalModalHost.h"
#include "platform/ide/DesignRegistry.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: designer FORM.json [COMMAND ARGS...]   (designer FORM.json help)\n";
    return 2;
  }
  Register();
  TClassRegistry classes;
  RegisterDesignerClasses(classes);
  TTerminalModalHost host(std::cin, std::cout);
  TModalHostScope hostScope(host);
  try {
    TDesignerSession session(argv[1], classes, std::cout);
    if (argc > 2) {
      session.Run(std::vector<std::string>(argv + 2, argv + argc));
      if (session.LastFailed()) return 1;
    } else {
      std::cout << "Form " << session.Root().Name() << " (" << session.Root().ClassName()
                << "). Type help for the commands.\n";
      session.Interact(std::cin);
    }
  } catch (const Exception& e) {
    std::cerr << "designer: " << e.Message() << '\n';
    return 1;
  }
  return 0;
}
