/*
 * Names the folders a run needs and tells whether each can be written into. RunFolders derives
 * them from the download's path and the format's file name, and FolderState judges a single folder
 * without creating or changing anything.
 */
#include "app/core/RunFolders.h"

#include "app/core/ExportFormats.h"
#include "app/core/ResultFetch.h"

#include <filesystem>
#include <unistd.h>

namespace velquin {

namespace {

void AddFolderOf(std::vector<std::string>& folders, const std::string& file) {
    // A bare file name has no parent path and adds nothing, as it lies in the current folder.
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (!folder.empty()) folders.push_back(std::move(folder));
}

} // namespace

TFolderState FolderState(const std::string& folder) {
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status)) return TFolderState::Missing;
    if (!std::filesystem::is_directory(status)) return TFolderState::NotAFolder;
    // Creating a file in a folder takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return TFolderState::Closed;
    return TFolderState::Ready;
}

std::vector<std::string> RunFolders(int formatIndex, bool ownExportPath) {
    std::vector<std::string> folders;
    AddFolderOf(folders, std::string(LocalResultFile));
    // An index outside the table adds no folder.
    if (!ownExportPath && formatIndex >= 0 &&
        formatIndex < static_cast<int>(ExportFormatTable().size()))
        AddFolderOf(folders, ExportFormatTable()[static_cast<size_t>(formatIndex)].FileName);
    return folders;
}

} // namespace velquin
