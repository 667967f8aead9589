// Asking the desktop to open a document or link (a web address, a mailto: link).
#pragma once

#include <functional>
#include <string>

// Starts the desktop's opener (xdg-open, found on PATH) on `target` and returns at once: the
// opener is started directly, without a shell, with `target` as its one argument, so no text
// in it is ever interpreted. True when the opener was started; false when it could not be.
// The opener's own outcome is not waited for (a helper thread reaps it).
bool StartDesktopOpener(const std::string& target);

// What dialogs call to open a link. Never raises and reports nothing: a link that cannot be
// opened fails silently. By default it is StartDesktopOpener.
void ShellOpen(const std::string& target);

// Replaces what ShellOpen does (tests record the targets instead); an empty handler restores
// the desktop opener. Returns the previous handler (empty for the default).
using TShellOpenHandler = std::function<void(const std::string& target)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);
