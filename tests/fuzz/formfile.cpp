// Form files as the designer and the applications read them: JSON text into a component
// tree, over a root created in code (one with every property kind and a method table, or a
// form of the forms library), with classes created by name. A file either reads whole or
// raises EStreamError; one that reads is written again, and that text reads back into a
// fresh root and writes the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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
    return r;
  }();
  return registry;
}

std::unique_ptr<TComponent> MakeRoot(bool testForm) {
  if (testForm) return std::make_unique<testrtl::TTestForm>();
  return std::make_unique<TForm>(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool testForm = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<TComponent> root = MakeRoot(testForm);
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
  std::unique_ptr<TComponent> again = MakeRoot(testForm);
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
