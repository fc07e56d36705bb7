#pragma once

// CLI11 in German: the help's labels, its parse errors and validators whose
// messages and help texts carry no English.

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace velquin::cli {

class TGermanFormatter : public CLI::Formatter {
public:
    TGermanFormatter();
};

// The failure hook of the application: the German message and where the
// failing command's own help is.
std::string GermanFailureMessage(const CLI::App* app, const CLI::Error& error);

// A whole number from 0.
CLI::Validator NonNegativeNumber();

// Turns one of the names into its value's number; any other text is refused
// with the list of names.
template <typename T> CLI::Validator OneOf(const std::map<std::string, T>& names) {
    std::string list;
    for (const auto& [name, value] : names)
        list += (list.empty() ? "" : ", ") + name;
    return CLI::Validator(
        [names, list](std::string& text) {
            auto it = names.find(text);
            if (it == names.end()) return "'" + text + "' ist nicht erlaubt, nur " + list;
            text = std::to_string(static_cast<long long>(it->second));
            return std::string();
        },
        "");
}

} // namespace velquin::cli
