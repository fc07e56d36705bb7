#pragma once

#include <string>
#include <vector>

namespace velquin {

// A folder a run writes into, as the run would find it.
enum class TFolderState { Ready, Missing, NotAFolder, Closed };
TFolderState FolderState(const std::string& folder);

// The folders below the current folder that a run needs before it asks the
// server: import/ for the download and, unless the export goes to a path
// of its own (whose folders are made), the folder of the format's file.
std::vector<std::string> RunFolders(int formatIndex, bool ownExportPath);

} // namespace velquin
