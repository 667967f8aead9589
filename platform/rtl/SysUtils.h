// Exceptions of the class library and the text helpers shared by every layer.
//
// Case folding is ASCII-only on purpose: names are compared the way the stored tables and
// form files compare them, and non-ASCII letters are never folded.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The general exception class. Every error the library raises derives from it, so a host
// can report any of them with one handler; Message() is what the user is shown.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

class EInvalidCast : public Exception {  // an object or value of the wrong kind
  using Exception::Exception;
};
class EConvertError : public Exception {  // text that is not a number, date, ...
  using Exception::Exception;
};
class EListError : public Exception {  // an index outside a list or collection
  using Exception::Exception;
};
class EComponentError : public Exception {  // a bad or duplicate component name
  using Exception::Exception;
};
class EVariantError : public Exception {
  using Exception::Exception;
};
class EVariantTypeCastError : public EVariantError {
  using EVariantError::EVariantError;
};
class EDatabaseError : public Exception {
  using Exception::Exception;
};
// The database cannot be reached right now (a lost connection, a server that is down, every
// connection busy): nothing was done, and the same request may succeed later. The message is
// for whoever clicked, so it never says where the database is; the detail goes to the log.
class EDatabaseUnavailable : public EDatabaseError {
  using EDatabaseError::EDatabaseError;
};

// What kind of rule of the database a refused row broke.
enum class TConstraintKind { Unique, NotNull, Check, ForeignKey };

// The database refused a row because it broke one of the table's rules. Message() is for
// whoever typed the row and names the fields in plain words; Detail is the database's own
// description (table, constraint, columns), which belongs in the server's log, never on a
// page. Fields are the columns as the database names them, in key order (empty when the
// database does not say, as for most check and foreign-key rules).
class EDatabaseConstraint : public EDatabaseError {
 public:
  EDatabaseConstraint(const std::string& message, TConstraintKind kind, std::string table,
                      std::vector<std::string> fields, std::string detail)
      : EDatabaseError(message),
        Kind(kind),
        Table(std::move(table)),
        Fields(std::move(fields)),
        Detail(std::move(detail)) {}
  TConstraintKind Kind;
  std::string Table;
  std::vector<std::string> Fields;
  std::string Detail;
};
// The database takes no writes right now (a read-only file or server, a full disk, a failing
// device): nothing was written. The message says only that; Detail is the database's text.
class EDatabaseNotWritable : public EDatabaseError {
 public:
  EDatabaseNotWritable(const std::string& message, std::string detail)
      : EDatabaseError(message), Detail(std::move(detail)) {}
  std::string Detail;
};
class EStreamError : public Exception {  // a form file that cannot be read or written
  using Exception::Exception;
};
class EPropertyError : public Exception {  // an unknown property or one of another kind
  using Exception::Exception;
};

// ASCII-only case helpers.
char AsciiUpper(char c);
char AsciiLower(char c);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Negative, zero or positive as a is before, equal to or after b, ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

std::string Trim(std::string_view s);
std::string IntToStr(int64_t value);
// Raises EConvertError "'TEXT' is not a valid integer value" for anything but an integer.
int64_t StrToInt(std::string_view s);
int64_t StrToIntDef(std::string_view s, int64_t fallback);
// Raises EConvertError "'TEXT' is not a valid floating point value".
double StrToFloat(std::string_view s);
std::string FloatToStr(double value);

// Valid component and method names: a letter or underscore, then letters, digits, underscores.
bool IsValidIdent(std::string_view s);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string HtmlEscape(std::string_view s);
// Whether HtmlEscape would change s.
bool NeedsHtmlEscape(std::string_view s);
// The same, appended to out (no string of its own).
void AppendHtmlEscaped(std::string& out, std::string_view s);
