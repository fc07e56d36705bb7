/*
 * Puts CLI11's help labels and parse errors into German. The formatter swaps the labels the help
 * is built from. A failed parse goes through GermanFailureMessage, which names the program,
 * translates the message or suggests a command, and adds the help call of the command reached.
 * Translation tries a table of regular expressions in order; text that fits none passes through
 * unchanged.
 */
#include "cli/GermanCli.h"
#include "cli/Commands.h"

#include <regex>

namespace velquin::cli {

TGermanFormatter::TGermanFormatter() {
    const std::pair<const char*, const char*> labels[] = {
        {"Usage", "Aufruf"},
        {"OPTIONS", "OPTIONEN"},
        {"SUBCOMMAND", "BEFEHL"},
        {"SUBCOMMANDS", "BEFEHLE"},
        {"Positionals", "Argumente"},
        {"REQUIRED", "Pflicht"},
        {"Needs", "braucht"},
        {"Excludes", "nicht mit"},
        {"Env", "Umgebung"},
        {"TEXT", "TEXT"},
        {"INT", "ZAHL"},
        {"UINT", "ZAHL"},
        {"FLOAT", "ZAHL"},
    };
    // CLI11 looks a label up by its English key and shows the key itself when none is set, so a
    // label left out here stays English.
    for (const auto& [english, german] : labels)
        label(english, german);
}

namespace {

// CLI11's English messages, most specific first; $1, $2 are the parts kept.
// Each text is UTF-8, as the terminal gets it.
const std::pair<const char*, const char*> Translations[] = {
    {"A subcommand is required", "Es fehlt der Befehl"},
    {"Requires at least \\d+ subcommands", "Es fehlt der Befehl"},
    {"(.*): \\d+ required .* missing", "Es fehlt der Wert zu $1"},
    {"(.*) is required", "Es fehlt $1"},
    {"The following arguments? (?:were|was) not expected: (.*)", "Unerwartete Angabe: $1"},
    {"(.*) excludes (.*)", "$1 und $2 schlie\xC3\x9F"
                           "en sich aus"},
    {"(.*) requires (.*)", "$1 braucht $2"},
    {"Could not convert: (.*) = (.*)", "Ung\xC3\xBCltiger Wert f\xC3\xBCr $1: $2"},
    {"The value (.*) is not an allowed value for (.*)", "Ung\xC3\xBCltiger Wert f\xC3\xBCr $2: $1"},
    {"(.*): Should be true/false or a number", "$1 ist ein Schalter ohne Wert"},
    {"(.*): too many inputs for a flag", "$1 ist ein Schalter ohne Wert"},
    {"Expected exactly \\d+ arguments? to (.*), got \\d+", "Falsche Zahl von Werten zu $1"},
    {"(.*): At (?:least|Most) \\d+ required but received \\d+", "Falsche Zahl von Werten zu $1"},
};

std::string German(const std::string& english) {
    // The first match wins, so the order counts: "A subcommand is required" also fits "(.*) is
    // required" and would come out as "Es fehlt A subcommand".
    for (const auto& [pattern, german] : Translations) {
        const std::regex re(pattern);
        if (std::regex_match(english, re)) return std::regex_replace(english, re, german);
    }
    // A validator's message is German already ("--layout: 'x' ist nicht erlaubt ...").
    return english;
}

// A word where the command belongs that is none of them, with the one it
// most likely meant; otherwise the error in German.
std::string UnknownCommand(const CLI::App* app, const CLI::Error& error) {
    // Left-over words can be a mistyped command only while no command was parsed; after one they
    // are surplus arguments and get the plain translation.
    if (!dynamic_cast<const CLI::ExtrasError*>(&error) || !app->get_subcommands().empty())
        return German(error.what());
    std::vector<std::string> commands;
    // The empty filter lists the defined commands; without an argument the call gives the parsed
    // ones, here none.
    for (const CLI::App* sub : app->get_subcommands({}))
        commands.push_back(sub->get_name());
    for (const std::string& word : app->remaining()) {
        if (word.starts_with('-')) continue;
        const std::string closest = ClosestName(word, commands);
        if (!closest.empty())
            return "Unbekannter Befehl: " + word + " \xE2\x80\x93 meinten Sie " + closest +
                   "?";
    }
    return German(error.what());
}

} // namespace

std::string GermanFailureMessage(const CLI::App* app, const CLI::Error& error) {
    // The command the error belongs to is the last one parsed.
    std::string command = app->get_name();
    for (const CLI::App* sub = app; !sub->get_subcommands().empty();) {
        sub = sub->get_subcommands().back();
        command += " " + sub->get_name();
    }
    // The message starts with the program's name alone, the help line has the whole path: for
    // "velquin-cli a b" they are "velquin-cli: ..." and "Hilfe: velquin-cli a b --help".
    return command.substr(0, command.find(' ')) + ": " + UnknownCommand(app, error) +
           "\nHilfe: " + command + " --help\n";
}

CLI::Validator NonNegativeNumber() {
    return CLI::Validator(
        [](std::string& text) {
            long long n = 0;
            // An empty string tells CLI11 the value is accepted: "0" passes, "-1" parses but is
            // refused, "x" does not parse.
            if (CLI::detail::lexical_cast(text, n) && n >= 0) return std::string();
            return "'" + text + "' ist keine ganze Zahl ab 0";
        },
        "");
}

} // namespace velquin::cli
