#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace velquin::test {

// The lines of the README's shell blocks that begin with `prefix`, as a user
// would copy them (a trailing comment included: the shell drops it).
inline std::vector<std::string> ReadmeCommands(const std::string& prefix) {
    std::ifstream in(VELQUIN_SOURCE_DIR "/README.md");
    std::vector<std::string> commands;
    bool shell = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("```"))
            shell = line == "```sh";
        else if (shell && line.starts_with(prefix))
            commands.push_back(line);
    }
    return commands;
}

} // namespace velquin::test
