// designer FORM.json [COMMAND ARGS...]: opens a form file with the package registered and
// runs one command (saving at once what it changed), or reads commands at a prompt (saving
// on "save"). designer new FORM.json [TForm|TIWAppForm] writes an empty form;
// designer palette [--png FILE] shows the palette. Dialogs are shown in the terminal.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "DesignForm.h"
#include "DesignerClasses.h"
#include "DesignerSession.h"
#include "Palette.h"
#include "package/design/uIWSecuReg.h"
#include "platform/forms/TerminalModalHost.h"
#include "platform/ide/DesignRegistry.h"

namespace {
const char* const kUsage =
    "usage: designer FORM.json [COMMAND ARGS...]   (designer FORM.json help)\n"
    "       designer new FORM.json [TForm|TIWAppForm]\n"
    "       designer palette [--png FILE]\n";
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  Register();
  TClassRegistry classes;
  RegisterDesignerClasses(classes);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args[0] == "new") {
      if (args.size() < 2 || args.size() > 3) {
        std::cerr << kUsage;
        return 2;
      }
      NewDesignForm(args[1], args.size() > 2 ? args[2] : "TForm", classes);
      std::cout << "wrote " << args[1] << '\n';
      return 0;
    }
    if (args[0] == "palette") {
      if (args.size() == 3 && args[1] == "--png") {
        WritePalettePng(args[2]);
        std::cout << "wrote " << args[2] << '\n';
      } else if (args.size() == 1) {
        PrintPalette(std::cout);
      } else {
        std::cerr << kUsage;
        return 2;
      }
      return 0;
    }
    TTerminalModalHost host(std::cin, std::cout);
    TModalHostScope hostScope(host);
    const bool oneShot = args.size() > 1;
    TDesignerSession session(
        args[0], classes, std::cin, std::cout,
        oneShot ? TDesignerSession::TSaving::EachChange : TDesignerSession::TSaving::OnSave);
    if (oneShot) {
      session.Run(std::vector<std::string>(args.begin() + 1, args.end()));
      if (session.LastFailed()) return 1;
    } else {
      std::cout << "Form " << session.Root().Name() << " (" << session.Root().ClassName()
                << "). Changes are kept until save. Type help for the commands.\n";
      session.Interact();
    }
  } catch (const Exception& e) {
    std::cerr << "designer: " << e.Message() << '\n';
    std::error_code ec;
    if (args[0] != "new" && args[0] != "palette" && !std::filesystem::exists(args[0], ec))
      std::cerr << "(designer new " << args[0] << " makes an empty form)\n";
    return 1;
  }
  return 0;
}
