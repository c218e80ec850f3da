#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/byte_source.h"
#include "package/code_page.h"
#include "package/persistent.h"

namespace lanternslide::package {

// Makes a new object of one class.
using ComponentFactory = std::unique_ptr<Component> (*)();

// The classes a stream may name, found by name with ASCII letter case ignored.
class ClassRegistry {
 public:
  // Adds a class; a later registration under the same name replaces the earlier one.
  void Register(std::string_view className, ComponentFactory factory);
  // The factory for a class name, or nullptr when the class is not registered.
  ComponentFactory Find(std::string_view className) const;

 private:
  struct Entry {
    std::string name;
    ComponentFactory factory;
  };
  std::vector<Entry> entries_;
};

// The registry of the player: `TSSFileLocations` and `TImage`.
const ClassRegistry& StandardClasses();

// Reads one component stream at the source's position into a new object of the class the
// stream names, which the caller then owns. Throws PackageError with the exact message:
// "Invalid stream format", "Stream read error", "Class <name> not found", or a
// PropertyReadError ("Error reading <object>.<path>: <reason>") for a failure inside one
// property record. Nothing is returned when the read fails.
//
// Property names that the object does not publish are stepped over using the value encodings.
// Nested child objects are read in full (the same layout and value checks) and discarded: the
// records of a show have none, and the player has no use for them.
std::unique_ptr<Component> ReadComponentStream(ByteSource& source,
                                               const ClassRegistry& registry = StandardClasses(),
                                               const CodePage& codePage = CodePage::Windows1252());

// Reads one component stream into `target` and returns it. The stream's class name is read
// but not compared with the target's class; the stream's object name becomes the target's
// name. On failure the target keeps the values stored before it, and the error is thrown as
// above.
Component& ReadComponentStream(ByteSource& source, Component& target,
                               const CodePage& codePage = CodePage::Windows1252());

}  // namespace lanternslide::package
