// Streaming of component trees to and from JSON form files.
//
// A form file holds one root component and, nested, the components it owns:
//
//   {
//     "class": "TForm1",
//     "name": "Form1",
//     "properties": { "Caption": "Users", "Enabled": false },
//     "components": [
//       { "class": "TButton", "name": "btOK",
//         "properties": { "Caption": "OK", "Kind": "bkOK", "FocusControl": "edName",
//                         "OnClick": "btOKClick" } },
//       { "class": "TPolicyList", "name": "plMain",
//         "properties": { "Items": [ { "Name": "p1", "PolicyType": 1 } ],
//                         "Lines": [ "first", "second" ],
//                         "Font": { "Size": 10 } },
//         "components": [ ... the components plMain owns ... ] }
//     ]
//   }
//
// "properties" and "components" are left out when empty, as are empty sub-objects (an
// emptied list, like an emptied caption, comes back as the constructor made it). Only components
// with a name are written: unnamed ones are internal parts that their owner recreates itself.
//
// Property values by kind (TPropKind), written only when TPropInfo::Stored says so:
//   Integer, Float   a JSON number (Integer: integral only)
//   Boolean          true / false
//   String           a JSON string
//   Enum             the ordinal's name from TPropInfo::EnumNames (names match ignoring case)
//   Component        the referenced component's name: the root itself, a component the root
//                    owns, or "A.B" for B owned by A owned by the root. Resolved only after
//                    the whole tree is read; a name that matches a component the root owns
//                    wins over the root's own name.
//   Object           the owned sub-object inline: a TCollection as an array of its items'
//                    properties, a TStrings as an array of strings, any other TPersistent as
//                    an object of its properties
//   Event            the name of a method in the root class's method table; bound through
//                    TMethodInfo::Bind and recorded with TComponent::SetEventMethodName.
//                    A root in csDesigning also takes a name its class has no method for:
//                    it is recorded unbound (a handler still to be written) and written
//                    back as it was; elsewhere such a name is refused
//
// Reading fills an existing root (created in code): the file's root class must be the
// root's class or an ancestor of it (a form class that adds its handlers in code reads the
// file of the class it derives from, whose events then bind to its methods). Each component entry
// reuses the component of that name that its owner already has (created by the owner's constructor;
// its class must match) and otherwise creates one by class name from the given registry, owned by
// the component whose entry holds it. Every component read is in csLoading until Loaded() is called
// on each, root first, once the references are set.
//
// Failure: a malformed file raises EStreamError "<where>: <what>", e.g.
// "components[2].properties.Enabled: expected a boolean". The whole file is checked against
// the root and the components it already has before any of their properties change; what a
// failed read created is deleted again, so no component of the file survives a failure.
// (A setter that refuses a value late, or an error inside a collection nested in a collection
// item, which is only seen while reading, can still leave the root with some of the file's
// values: never with a pointer to a deleted component.)
//
// Thread safety: as the component tree's (one thread at a time).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

// The form-file tree of root. Raises EStreamError for what cannot be written: a reference
// to a component outside the tree or without a name, an Enum ordinal without a name, a
// Float that is not finite.
nlohmann::json WriteComponent(const TComponent& root);
// WriteComponent as indented JSON text with a final newline.
std::string WriteComponentToString(const TComponent& root);

// Fills root from j, creating owned components through `classes`. See the top of the file.
void ReadComponent(const nlohmann::json& j, TComponent& root, const TClassRegistry& classes);
// Parses text first; a syntax error raises EStreamError with the parser's line and column.
void ReadComponentFromString(std::string_view text, TComponent& root,
                             const TClassRegistry& classes);
// The JSON of a form file's text; a syntax error raises EStreamError "line L, column C: WHAT"
// ("line 3, column 1: unexpected end of input; expected '}'"), an empty text "...: the file
// is empty".
nlohmann::json ParseFormFile(std::string_view text);
// "line L, column C" of the value that a reader's error place names in a well-formed form
// file's text ("components[2].properties.Enabled"), or "" when it names none.
std::string FormFileLocation(std::string_view text, std::string_view where);

// ReadComponentFromString, with the line and column of a value the reader refuses in front
// of its message ("line 2, column 14: components[0].class: unknown class TX").
void ReadComponentFromText(std::string_view text, TComponent& root, const TClassRegistry& classes);
// e's message, preceded by the line and column in text of the place it names, if any.
std::string LocateStreamError(std::string_view text, const EStreamError& e);

// Replaces the file at path atomically: a temporary file in the same folder is written,
// flushed to disk and renamed over path, so a crash leaves the old file or the new one.
// A file that may not be written is left alone: EStreamError "PATH is read-only" (no write
// bit for root; access(W_OK) refused for anyone else), "PATH is a folder, not a form file".
void SaveComponentToFile(const TComponent& root, const std::string& path);
// The checks SaveComponentToFile makes before it writes anything.
void CheckFormFileWritable(const std::string& path);
// Reads the form file at path into root; error messages start with the path.
void LoadComponentFromFile(const std::string& path, TComponent& root,
                           const TClassRegistry& classes);
