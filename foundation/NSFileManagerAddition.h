#pragma once
#include <optional>
#include <string>

#include "platform/Data.h"

// Folder and file conveniences. An empty name or folder stands for a missing argument.
namespace NSFileManagerAddition {

// Makes sure parent/name is a folder (created with its parents when missing or not a
// folder); whether something exists there afterwards.
bool createFolder(const std::string& name, const std::string& parentPath);
// Writes the data atomically to folder/name; false without writing when an argument is missing.
bool saveData(const platform::Data& data, const std::string& name, const std::string& folderPath);
// The contents of folder/name; nothing when it does not exist or an argument is missing.
std::optional<platform::Data> findFile(const std::string& name, const std::string& folderPath);
// Removes folder/name; whether that succeeded.
bool deleteFile(const std::string& name, const std::string& folderPath);

}  // namespace NSFileManagerAddition
