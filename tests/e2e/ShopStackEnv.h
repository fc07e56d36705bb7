#pragma once

#include <fstream>
#include <map>
#include <string>

namespace velquin::test {

// The values the stack's start wrote into stack.env (ports, logins, paths).
inline const std::map<std::string, std::string>& StackEnv() {
    static const std::map<std::string, std::string> env = [] {
        std::map<std::string, std::string> values;
        std::ifstream in(std::string(VELQUIN_SHOP_STACK) + "/stack.env");
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        return values;
    }();
    return env;
}

inline std::string StackValue(const std::string& name) {
    auto it = StackEnv().find(name);
    return it == StackEnv().end() ? std::string() : it->second;
}

} // namespace velquin::test
