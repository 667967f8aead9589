// Form files as the designer and the applications read them: JSON text into a component
// tree, over a root created in code (one with every property kind and a method table, or a
// form of the forms library) or, as the designer does, one of the class the file names, with
// classes created by name (form policies and their component lists among them). A file either reads
// whole or raises EStreamError; one that reads is written again, and that text reads back into a
// fresh root and writes the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/FormPolicy.h"
#include "core/SecurityManager.h"
#include "platform/data/DataSource.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormClasses.h"
#include "platform/rtl/Streaming.h"
#include "tests/platform/rtl/TestComponents.h"

namespace {

const TClassRegistry& Classes() {
  static const TClassRegistry registry = [] {
    TClassRegistry r;
    RegisterFormClasses(r);
    r.Register(testrtl::TTestControl::StaticClassInfo());
    r.Register(testrtl::TTestPanel::StaticClassInfo());
    r.Register(testrtl::TSiblingKiller::StaticClassInfo());
    // What the designer adds, but the database connections: a file must not open files.
    r.Register(TDataSource::StaticClassInfo());
    r.Register(TzamSecurityManager::StaticClassInfo());
    r.Register(TzamFormPolicy::StaticClassInfo());
    return r;
  }();
  return registry;
}

enum class TRoot { Form, TestForm, Named };

// The root to read into; for Named, one of the class the file names (nullptr when there is
// no such creatable class: the designer refuses the file then).
std::unique_ptr<TComponent> MakeRoot(TRoot kind, std::string_view text) {
  if (kind == TRoot::TestForm) return std::make_unique<testrtl::TTestForm>();
  if (kind == TRoot::Form) return std::make_unique<TForm>(nullptr);
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("class") || !j["class"].is_string()) return nullptr;
  const TClassInfo* info = Classes().Find(j["class"].get<std::string>());
  if (!info || !info->CanCreate()) return nullptr;
  return std::unique_ptr<TComponent>(info->Create(nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TRoot kind = static_cast<TRoot>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<TComponent> root = MakeRoot(kind, text);
  if (!root) return 0;
  try {
    ReadComponentFromString(text, *root, Classes());
  } catch (const EStreamError&) {
    return 0;  // refused, as documented
  }
  std::string written;
  try {
    written = WriteComponentToString(*root);
  } catch (const EStreamError&) {
    return 0;  // e.g. a reference the file made to something that cannot be named
  }
  std::unique_ptr<TComponent> again = MakeRoot(kind, written);
  if (!again) {
    std::fprintf(stderr, "a written form file names no class:\n%s\n", written.c_str());
    std::abort();
  }
  try {
    ReadComponentFromString(written, *again, Classes());
  } catch (const EStreamError& e) {
    std::fprintf(stderr, "a written form file does not read back: %s\n%s\n", e.what(),
                 written.c_str());
    std::abort();
  }
  if (WriteComponentToString(*again) != written) {
    std::fprintf(stderr, "a form file read back writes otherwise:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
