#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace velquin {

// The run log: one line per command-line run, for unattended runs to be
// checked afterwards. Lines are Windows-1252, fields separated by TAB:
// time (YYYY-MM-DD HH:MM:SS), statement, format, rows, file, result and, for
// a statement with parameters, their values.
struct TRunLogEntry {
    std::tm Time{};
    std::string Statement;
    std::string Format;
    int Rows = 0;
    std::string File;
    std::string Result; // "OK" or the reason of the failure
    std::string Params; // "name=value; ..." as sent, letzter_lauf among them; empty: none
};

std::filesystem::path RunLogFile(); // runs.log in the configuration directory

// The entry's line as the log holds it, with its line end.
std::string RunLogLine(const TRunLogEntry& entry);

// Appends the entry's line (mode 0600) in one write, so runs at the same time
// never mix their lines. A refused write raises Error.
void AppendRunLog(const TRunLogEntry& entry);

// The lines of the run log, oldest first; none when there is no log.
std::vector<std::string> ReadRunLog();

} // namespace velquin
