/*
 * Gives the commands their common ground: registering subcommands, remembering which of them write
 * the configuration, resolving format names and moving text between the terminal and the program.
 * Arguments come in as UTF-8 and are turned into Windows-1252 by FromTerminal; the print functions
 * turn text back on its way out. An unknown format ends in a UsageError that carries the nearest
 * known name and the whole list.
 */
#include "cli/Commands.h"
#include "app/core/ExportFormats.h"
#include "platform/Cp1252Literal.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

namespace velquin::cli {

CLI::App* AddSubcommand(CLI::App& parent, const std::string& name, const std::string& description) {
    CLI::App* sub = parent.add_subcommand(name, description);
    sub->group("Befehle");
    sub->set_help_flag("-h,--help", "Zeigt diese Hilfe");
    return sub;
}

namespace {

// Commands are remembered by address, so WritesConfiguration must be asked with the very object
// that was registered, not a copy.
std::set<const CLI::App*>& Writers() {
    static std::set<const CLI::App*> writers;
    return writers;
}

} // namespace

CLI::App* WritingConfiguration(CLI::App* command) {
    Writers().insert(command);
    return command;
}

bool WritesConfiguration(const CLI::App& command) {
    return Writers().contains(&command);
}

namespace {

// The number of letters to insert, remove or replace to turn one word into
// the other, ignoring case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::string x = LowerCase(a), y = LowerCase(b);
    // One row of the distance table is enough: row[j] is the cost of turning the letters of x read
    // so far into the first j letters of y. It starts as 0, 1, 2 and so on, the insertions needed
    // from an empty word.
    std::vector<std::size_t> row(y.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are removing a letter, inserting one, and keeping or replacing
            // one. For "a" and "ab" the row 0 1 2 becomes 1 0 1, so the distance is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
            diagonal = above;
        }
    }
    return row[y.size()];
}

} // namespace

std::string ClosestName(std::string_view wanted, const std::vector<std::string>& names) {
    // A slip of one letter in short words, two in longer ones.
    const std::size_t allowed = wanted.size() <= 4 ? 1 : 2;
    std::string closest;
    // One more than allowed, so a name too far away never beats it and the result stays empty. Of
    // equally near names the first wins.
    std::size_t best = allowed + 1;
    for (const std::string& name : names)
        if (const std::size_t d = EditDistance(wanted, name); d < best) {
            best = d;
            closest = name;
        }
    return closest;
}

int FormatFromCommandLine(const std::string& utf8) {
    const std::string wanted = FromTerminal(utf8);
    const int index = FindExportFormat(wanted);
    if (index >= 0) return index;
    std::vector<std::string> keys;
    for (const auto& format : ExportFormatTable())
        keys.emplace_back(format.Key);
    const std::string closest = ClosestName(wanted, keys);
    throw UsageError("Unbekanntes Format: " + wanted +
                     (closest.empty() ? "" : " – meinten Sie "_cp1252 + closest + "?") + "\n" +
                     FormatList());
}

std::string FromTerminal(std::string_view utf8) {
    return Utf8ToCp1252(utf8);
}

void PrintLine(std::string_view text) {
    std::string line = Cp1252ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void PrintErrorLine(std::string_view text) {
    std::string line = Cp1252ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace velquin::cli
