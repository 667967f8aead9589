// Reading and writing the form file of a design session. Everything the host writes it has
// read back first, the way it will be read the next time it starts.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

// A root of the class the text names, filled from it, in csDesigning (so events bound to
// handlers still to be written are kept by name). Raises Exception with the reason: "line 3,
// column 7: ...", "unknown form class TX (...)", "components[2].class: unknown class TX".
std::unique_ptr<TComponent> ReadDesignForm(std::string_view text, const TClassRegistry& classes);

// ReadDesignForm of the file at path. Raises Exception "Cannot read PATH: WHY"; WHY is
// "it is a folder, not a form file" or "the file cannot be opened (No such file ...)" too.
std::unique_ptr<TComponent> LoadDesignForm(const std::string& path, const TClassRegistry& classes);

// Checks that the form's text reads back, then replaces the file (SaveComponentToFile). A
// file that may not be written is refused: Exception "PATH is read-only" (the file is left
// as it was). Returns the text written.
std::string SaveDesignForm(const TComponent& root, const std::string& path,
                           const TClassRegistry& classes);

// Writes a new form file with an empty root of class className ("TForm": Form1, "TIWAppForm":
// IWForm1). Refuses a path that exists: Exception "PATH already exists".
void NewDesignForm(const std::string& path, const std::string& className,
                   const TClassRegistry& classes);
