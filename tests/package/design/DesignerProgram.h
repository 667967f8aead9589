// Runs the built designer program in a folder of its own, as a developer would from a shell.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace designer_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

struct Result {
  int status = -1;
  std::string out, err;
};

class DesignerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program = fs::path(ZAM_BINARY_DIR) / "apps" / "designer";
    ASSERT_TRUE(fs::exists(program)) << "build the designer target first: " << program;
    dir = fs::temp_directory_path() /
          ("designer-host-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  // `designer ARGS` with `input` on its standard input; ARGS are shell words.
  Result Run(const std::string& args, const std::string& input = "") {
    const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    WriteFile(in, input);
    const std::string cmd = "cd '" + dir.string() + "' && '" + program.string() + "' " + args +
                            " < '" + in.string() + "' > '" + out.string() + "' 2> '" +
                            err.string() + "'";
    Result r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // Runs and expects success.
  Result Ok(const std::string& args, const std::string& input = "") {
    Result r = Run(args, input);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out << r.err;
    return r;
  }

  // The host opens what it wrote and writes the same tree again, byte for byte.
  void ExpectReopensUnchanged(const std::string& file) {
    const std::string before = ReadFile(dir / file);
    Result r = Run("'" + file + "' save");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / file), before);
  }

  nlohmann::json Json(const std::string& file) {
    return nlohmann::json::parse(ReadFile(dir / file));
  }

  static nlohmann::json Entry(const nlohmann::json& form, const std::string& name) {
    for (const auto& c : form.value("components", nlohmann::json::array()))
      if (c.at("name") == name) return c;
    return nullptr;
  }

  // Files in the folder other than the program's redirections.
  std::vector<std::string> Files() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  fs::path program, dir;
};

}  // namespace designer_test
