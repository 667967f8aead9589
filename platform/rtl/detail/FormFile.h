// Shared by the form-file writer and reader (platform/rtl/Streaming.h): error reporting with
// the place in the file, and the kinds of sub-object that stream inline.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/rtl/Collection.h"
#include "platform/rtl/Strings.h"

namespace detail::formfile {

using json = nlohmann::json;

// Deeper trees than this are refused, so a hostile file cannot exhaust the stack.
inline constexpr int kMaxDepth = 64;

[[noreturn]] inline void Fail(const std::string& where, const std::string& what) {
  throw EStreamError(where.empty() ? what : where + ": " + what);
}

inline std::string Join(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

inline std::string At(const std::string& where, size_t index) {
  return where + "[" + std::to_string(index) + "]";
}

inline const char* Found(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "something else";
  }
}

[[noreturn]] inline void Expected(const std::string& where, const char* what, const json& v) {
  Fail(where, std::string("expected ") + what + ", found " + Found(v));
}

// Runs f, reporting any library error as an EStreamError at `where`.
template <class F>
void Guard(const std::string& where, F&& f) {
  try {
    f();
  } catch (const EStreamError&) {
    throw;
  } catch (const Exception& e) {
    Fail(where, e.Message());
  }
}

inline bool IsCollection(const TClassInfo& c) {
  return c.InheritsFrom(TCollection::StaticClassInfo());
}
inline bool IsStrings(const TClassInfo& c) {
  return c.InheritsFrom(TStrings::StaticClassInfo());
}

// Reads j into root; the contract is ReadComponent's (platform/rtl/Streaming.h).
void ReadTree(const json& j, TComponent& root, const TClassRegistry& classes);

}  // namespace detail::formfile
