#include "platform/forms/Shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Puts a stand-in xdg-open first on PATH that records its arguments, one per line.
class DesktopOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("shell-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    record = dir / "args.txt";
    std::ofstream(dir / "xdg-open")
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
        << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }
  // Waits (bounded) for the stand-in to have written its record.
  std::string Recorded() {
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(record);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path dir, record;
  std::string oldPath;
};

TEST_F(DesktopOpener, TheTargetReachesTheOpenerAsOneArgumentWithoutAShell) {
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
  const std::string target = "mailto:support@example.com?subject=a b;$(touch pwned) `x` 'q'";
  EXPECT_TRUE(StartDesktopOpener(target));
  EXPECT_EQ(Recorded(), target + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DesktopOpener, AMissingOpenerFailsSilently) {
  setenv("PATH", dir.string().c_str(), 1);
  fs::remove(dir / "xdg-open");
  EXPECT_FALSE(StartDesktopOpener("https://www.example.com/"));
  EXPECT_NO_THROW(ShellOpen("https://www.example.com/"));
}

TEST(ShellOpen, AHandlerReplacesTheOpenerAndItsErrorsAreSwallowed) {
  std::vector<std::string> seen;
  SetShellOpenHandler([&](const std::string& t) { seen.push_back(t); });
  ShellOpen("a");
  SetShellOpenHandler([](const std::string&) { throw std::runtime_error("no desktop"); });
  EXPECT_NO_THROW(ShellOpen("b"));
  TShellOpenHandler previous = SetShellOpenHandler(nullptr);
  EXPECT_TRUE(static_cast<bool>(previous));
  EXPECT_EQ(seen, std::vector<std::string>{"a"});
}

}  // namespace
