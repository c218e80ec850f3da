#pragma once

#include <stdexcept>
#include <string>

namespace lanternslide::package {

// A failure of the show package with the exact message the player reports, for example
// "Stream read error", "Invalid stream format" or "Index is out of bounds".
class PackageError : public std::runtime_error {
 public:
  explicit PackageError(const std::string& message) : std::runtime_error(message) {}
};

// A failure while one property record of a component stream was being read. what() is the
// complete message "Error reading <object>.<path>: <reason>"; the parts stay available so that
// tools can show them separately.
class PropertyReadError : public PackageError {
 public:
  PropertyReadError(std::string objectName, std::string propertyPath, std::string reason)
      : PackageError("Error reading " + objectName + "." + propertyPath + ": " + reason),
        objectName_(std::move(objectName)),
        propertyPath_(std::move(propertyPath)),
        reason_(std::move(reason)) {}

  // The object's name, or its class name when the name is empty.
  const std::string& ObjectName() const { return objectName_; }
  // The property name or dotted path as written in the stream (as far as it was read).
  const std::string& PropertyPath() const { return propertyPath_; }
  // The message of the failure itself, e.g. "Invalid property value".
  const std::string& Reason() const { return reason_; }

 private:
  std::string objectName_;
  std::string propertyPath_;
  std::string reason_;
};

// The messages that the readers raise, spelled once.
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kInvalidStreamFormat = "Invalid stream format";
inline constexpr const char* kInvalidPropertyValue = "Invalid property value";
inline constexpr const char* kInvalidPropertyPath = "Invalid property path";
inline constexpr const char* kBitmapNotValid = "Bitmap image is not valid";
inline constexpr const char* kIndexOutOfBounds = "Index is out of bounds";

}  // namespace lanternslide::package
