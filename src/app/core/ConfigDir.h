#pragma once

#include <filesystem>
#include <string>

namespace velquin {

// Velquin's configuration directory: the folder given on the command line
// (SetConfigDirectory), else $VELQUIN_HOME, else $XDG_CONFIG_HOME/velquin,
// else ~/.config/velquin. It holds settings.ini, statement.ini and the key
// that seals the passwords.
std::filesystem::path ConfigDirectory();
void SetConfigDirectory(std::filesystem::path dir); // an empty path removes the override

// Creates the folder a file is to be written to (mode 0700) when it is
// missing. A folder that cannot be made is left to the write to report.
void EnsureParentDirectory(const std::filesystem::path& file);

} // namespace velquin
