#pragma once

#include "export/engine/ExportDS.h"

#include <ctime>
#include <string>
#include <string_view>

namespace velquin {

// A pattern for the export file of a run (velquin-cli run --output, the
// export_path setting) with the placeholders {statement}, {format}, {date}
// (YYYY-MM-DD), {time} (HHMMSS) and {ext}.
struct TExportNames {
    std::string Statement; // the statement's name, Windows-1252
    int FormatIndex = 0;   // index into the format table
    std::tm Time{};        // the run's start, local time
};

// The pattern with its placeholders filled; pattern and result are file-system
// paths. The statement's name is made safe as one file-name part: no folder
// separator and no leading dot, so it never leads out of the pattern's folder.
// An unknown placeholder raises Error.
std::string ExpandExportPath(std::string_view pattern, const TExportNames& names);

// The extension of the file a format writes, without the dot ("XLS"; "DB",
// which the Paradox engine adds to the format's file name).
std::string FormatExtension(int formatIndex);

// The export_path setting as a file-system pattern; empty when not set.
std::string ExportPathSetting();

// Points the component at the file and creates the folders above it that are
// missing; a refusal raises Error.
void UseExportFile(TTarvexBaseComponent& component, const std::string& file);

// The run's start as local time.
std::tm LocalNow();

} // namespace velquin
