#include "platform/rtl/Streaming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/detail/FormFile.h"

namespace {

using namespace detail::formfile;

// Builds the JSON tree of a root; `where` is the name path used in error messages.
class Writer {
 public:
  explicit Writer(const TComponent& root) : FRoot(root) {}

  json Component(const TComponent& c, const std::string& where) {
    json j = json::object();
    j["class"] = c.ClassName();
    j["name"] = c.Name();
    json props = Properties(c, where);
    if (!props.empty()) j["properties"] = std::move(props);
    json children = json::array();
    for (int i = 0; i < c.ComponentCount(); ++i) {
      const TComponent* child = c.Components(i);
      if (!child->Name().empty()) children.push_back(Component(*child, Join(where, child->Name())));
    }
    if (!children.empty()) j["components"] = std::move(children);
    return j;
  }

 private:
  json Properties(const TObject& obj, const std::string& where) {
    json j = json::object();
    for (const TPropInfo* p : obj.ClassInfo().Properties()) {
      if (!p->Stored(obj)) continue;
      json v = Value(obj, *p, Join(where, p->Name));
      // An empty sub-object is left out as an empty string is: reading keeps what the
      // constructor made.
      if (v.is_discarded() || (p->Kind == TPropKind::Object && v.empty())) continue;
      j[p->Name] = std::move(v);
    }
    return j;
  }

  json Value(const TObject& obj, const TPropInfo& p, const std::string& where) {
    switch (p.Kind) {
      case TPropKind::Integer:
        return p.GetValue(obj).AsInteger();
      case TPropKind::Boolean:
        return p.GetValue(obj).AsBoolean();
      case TPropKind::String:
        return p.GetValue(obj).AsString();
      case TPropKind::Float: {
        const double d = p.GetValue(obj).AsFloat();
        if (!std::isfinite(d)) Fail(where, "a number that is not finite cannot be written");
        return d;
      }
      case TPropKind::Enum: {
        const int64_t v = p.GetValue(obj).AsInteger();
        if (v < 0 || v >= static_cast<int64_t>(p.EnumNames.size()))
          Fail(where, "ordinal " + IntToStr(v) + " has no name");
        return p.EnumNames[static_cast<size_t>(v)];
      }
      case TPropKind::Component:
        return ReferenceName(p.GetComponent(obj), where);
      case TPropKind::Event: {
        const auto* c = dynamic_cast<const TComponent*>(&obj);
        return c ? json(c->EventMethodName(p.Name)) : json(json::value_t::discarded);
      }
      case TPropKind::Object: {
        const TPersistent* sub = p.GetObject(obj);
        if (!sub) return json(json::value_t::discarded);
        if (const auto* coll = dynamic_cast<const TCollection*>(sub)) {
          json items = json::array();
          for (int i = 0; i < coll->Count(); ++i)
            items.push_back(Properties(*coll->Items(i), At(where, static_cast<size_t>(i))));
          return items;
        }
        if (const auto* list = dynamic_cast<const TStrings*>(sub)) {
          json lines = json::array();
          for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
          return lines;
        }
        return Properties(*sub, where);
      }
    }
    return json(json::value_t::discarded);
  }

  // The name the reader resolves back to `ref`: relative to the root, dotted below it.
  std::string ReferenceName(const TComponent* ref, const std::string& where) {
    if (!ref) return "";
    if (ref == &FRoot) {
      if (FRoot.Name().empty()) Fail(where, "refers to the root, which has no name");
      if (FRoot.FindComponent(FRoot.Name()))
        Fail(where,
             "refers to the root, whose name " + FRoot.Name() + " a component of it has too");
      return FRoot.Name();
    }
    const TComponent* top = ref;
    while (top && top != &FRoot) top = top->Owner();
    if (!top) Fail(where, "refers to " + ref->Name() + ", which is not part of the form");
    std::string path;
    for (const TComponent* c = ref; c != &FRoot; c = c->Owner()) {
      if (c->Name().empty()) Fail(where, "refers to a component without a name");
      path = path.empty() ? c->Name() : c->Name() + "." + path;
    }
    return path;
  }

  const TComponent& FRoot;
};

// The library's message without its "[json.exception.kind.N] " tag.
std::string JsonMessage(const json::exception& e) {
  std::string msg = e.what();
  const size_t tag = msg.find("] ");
  if (msg.rfind("[json.exception", 0) == 0 && tag != std::string::npos) msg.erase(0, tag + 2);
  return msg;
}

// "line L, column C: WHAT" for a syntax error, from the parser's byte offset.
std::string ParseMessage(std::string_view text, const json::parse_error& e) {
  size_t line = 1, column = 1;
  const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  // The parser says "parse error at line 1, column 5: syntax error while parsing value -
  // invalid literal; last read: 'tru'": keep what went wrong, in its words.
  std::string what = JsonMessage(e);
  if (const size_t dash = what.find(" - "); dash != std::string::npos)
    what.erase(0, dash + 3);
  else if (const size_t colon = what.find(": "); colon != std::string::npos)
    what.erase(0, colon + 2);
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) what = "the file is empty";
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

[[noreturn]] void FailIo(const std::string& what, const std::string& path, int err) {
  throw EStreamError(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

nlohmann::json WriteComponent(const TComponent& root) {
  return Writer(root).Component(root, root.Name());
}

std::string WriteComponentToString(const TComponent& root) {
  const json j = WriteComponent(root);
  try {
    return j.dump(2, ' ', false, json::error_handler_t::strict) + "\n";
  } catch (const json::exception& e) {
    throw EStreamError("Cannot write form file: " + JsonMessage(e));
  }
}

void ReadComponent(const nlohmann::json& j, TComponent& root, const TClassRegistry& classes) {
  detail::formfile::ReadTree(j, root, classes);
}

nlohmann::json ParseFormFile(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    throw EStreamError(ParseMessage(text, e));
  } catch (const json::exception& e) {
    // Not only parse_error: a number too large for a double is an out_of_range.
    throw EStreamError(JsonMessage(e));
  }
}

void ReadComponentFromString(std::string_view text, TComponent& root,
                             const TClassRegistry& classes) {
  ReadComponent(ParseFormFile(text), root, classes);
}

std::string LocateStreamError(std::string_view text, const EStreamError& e) {
  const std::string& message = e.Message();
  const size_t colon = message.find(": ");
  if (colon == std::string::npos) return message;
  const std::string at = FormFileLocation(text, message.substr(0, colon));
  return at.empty() ? message : at + ": " + message;
}

void ReadComponentFromText(std::string_view text, TComponent& root, const TClassRegistry& classes) {
  const nlohmann::json j = ParseFormFile(text);  // a syntax error already says where
  try {
    ReadComponent(j, root, classes);
  } catch (const EStreamError& e) {
    throw EStreamError(LocateStreamError(text, e));
  }
}

void CheckFormFileWritable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;  // a new file: the folder decides
  if (S_ISDIR(st.st_mode)) throw EStreamError(path + " is a folder, not a form file");
  // Replacing the file by a renamed copy would get round its mode, so the mode is asked
  // first. access() answers for root as if every file were writable; a file nobody may
  // write is read-only for root too.
  const bool writable = geteuid() == 0 ? (st.st_mode & 0222) != 0 : access(path.c_str(), W_OK) == 0;
  if (!writable) throw EStreamError(path + " is read-only");
}

void SaveComponentToFile(const TComponent& root, const std::string& path) {
  const std::string text = WriteComponentToString(root);
  CheckFormFileWritable(path);
  std::string tmp = path + ".tmp-XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) FailIo("Cannot create a temporary file for", path, errno);
  auto fail = [&](int err) {
    close(fd);
    unlink(tmp.c_str());
    FailIo("Cannot write form file", path, err);
  };
  struct stat st {};
  fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) fail(errno);
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    FailIo("Cannot write form file", path, err);
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    FailIo("Cannot write form file", path, err);
  }
  // The rename itself is durable only once the folder is flushed.
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void LoadComponentFromFile(const std::string& path, TComponent& root,
                           const TClassRegistry& classes) {
  if (std::error_code ec; std::filesystem::is_directory(path, ec))
    throw EStreamError(path + " is a folder, not a form file");
  std::ifstream in(path, std::ios::binary);
  if (!in) FailIo("Cannot open form file", path, errno);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) FailIo("Cannot read form file", path, errno);
  try {
    ReadComponentFromString(text.str(), root, classes);
  } catch (const EStreamError& e) {
    throw EStreamError(path + ": " + e.Message());
  }
}
