#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"Velquin: Abfragen des Web-Shops exportieren"};
    app.set_version_flag("--version", "Velquin Version 1.0");
    app.require_subcommand(0);
    CLI11_PARSE(app, argc, argv);
    if (app.get_subcommands().empty()) std::fputs(app.help().c_str(), stdout);
    return 0;
}
