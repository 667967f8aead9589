#include "platform/forms/Shell.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {
TShellOpenHandler gHandler;
}

bool StartDesktopOpener(const std::string& target) {
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void ShellOpen(const std::string& target) {
  try {
    if (gHandler)
      gHandler(target);
    else
      StartDesktopOpener(target);
  } catch (...) {  // opening a link is best effort by contract
  }
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
  TShellOpenHandler previous = std::move(gHandler);
  gHandler = std::move(handler);
  return previous;
}
