#include "cli/Commands.h"
#include "platform/CodePage.h"

#include <cstdio>
#include <set>

namespace velquin::cli {

CLI::App* AddSubcommand(CLI::App& parent, const std::string& name, const std::string& description) {
    CLI::App* sub = parent.add_subcommand(name, description);
    sub->group("Befehle");
    sub->set_help_flag("-h,--help", "Zeigt diese Hilfe");
    return sub;
}

namespace {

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
