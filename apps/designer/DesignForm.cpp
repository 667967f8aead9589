#include "DesignForm.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DesignerClasses.h"
#include "platform/rtl/Streaming.h"

namespace fs = std::filesystem;

std::unique_ptr<TComponent> ReadDesignForm(std::string_view text, const TClassRegistry& classes) {
  const nlohmann::json j = ParseFormFile(text);
  if (!j.is_object()) throw Exception("not a form file: it holds no object");
  if (!j.contains("class") || !j["class"].is_string())
    throw Exception("not a form file: it names no root class (\"class\")");
  std::unique_ptr<TComponent> root = CreateDesignRoot(j["class"].get<std::string>(), classes);
  try {
    ReadComponent(j, *root, classes);
  } catch (const EStreamError& e) {
    // "components[2].class: unknown class TX": said with the place in the text as well.
    throw EStreamError(LocateStreamError(text, e));
  }
  return root;
}

std::unique_ptr<TComponent> LoadDesignForm(const std::string& path, const TClassRegistry& classes) {
  try {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw Exception("it is a folder, not a form file");
    std::ifstream file(path, std::ios::binary);
    if (!file)
      throw Exception(std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    std::stringstream text;
    text << file.rdbuf();
    return ReadDesignForm(text.str(), classes);
  } catch (const Exception& e) {
    throw Exception("Cannot read " + path + ": " + e.Message());
  }
}

std::string SaveDesignForm(const TComponent& root, const std::string& path,
                           const TClassRegistry& classes) {
  const std::string text = WriteComponentToString(root);
  CheckFormFileWritable(path);
  try {
    ReadDesignForm(text, classes);
  } catch (const Exception& e) {
    throw Exception("The form would not open again, so " + path +
                    " was left as it was: " + e.Message());
  }
  SaveComponentToFile(root, path);
  return text;
}

void NewDesignForm(const std::string& path, const std::string& className,
                   const TClassRegistry& classes) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) throw Exception(path + " already exists");
  std::unique_ptr<TComponent> root = CreateDesignRoot(className, classes);
  root->SetName(SameText(root->ClassName(), "TIWAppForm") ? "IWForm1" : "Form1");
  SaveDesignForm(*root, path, classes);
}
