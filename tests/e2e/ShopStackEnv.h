#pragma once

#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "platform/CodePage.h"
#include "platform/StringList.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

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

// Stores the settings of a run against the stack, the way the settings
// dialog would, into the configuration directory in force.
inline void WriteStackSettings() {
    const std::pair<const char*, std::string> values[] = {
        {"web_server_path", StackValue("SERVER_PATH")},
        {"web_host", "localhost"},
        {"web_username", StackValue("SHOP_USER")},
        {"web_pass", StackValue("SHOP_PASS")},
        {"web_database", StackValue("SHOP_DB")},
        {"web_proxy_auth", "0"},
        {"ftp_path", StackValue("FTP_PATH")},
        {"ftp_server", StackValue("FTP_SERVER")},
        {"ftp_user", StackValue("FTP_USER")},
        {"ftp_pass", StackValue("FTP_PASS")},
        {"ftp_proxy_type", "0"},
    };
    for (const auto& [name, value] : values)
        WriteSetting(SettingsKey, name, value);
}

// What the database's own client prints for `arguments` as root (in its
// default character set, utf8mb4), its messages included.
inline std::string DatabaseClient(const std::string& arguments) {
    return RunShell("mariadb --no-defaults --batch --skip-column-names --socket=" +
                    StackValue("MYSQL_SOCKET") + " -uroot " + arguments + " 2>&1")
        .out;
}

// The rows of a statement on the shop database as its client gives them:
// Windows-1252, the values separated by tabs.
inline TStringList DatabaseLines(const std::string& sql) {
    TStringList lines;
    lines.SetText(Utf8ToCp1252(DatabaseClient("shop -e \"" + sql + "\"")));
    return lines;
}

// The rows of a statement on the shop database as its client gives them,
// each split into its values (UTF-8).
inline Rows DatabaseValues(const std::string& sql) {
    Rows rows;
    std::istringstream lines(DatabaseClient("shop -e \"" + sql + "\""));
    for (std::string line; std::getline(lines, line);) {
        rows.emplace_back(1);
        for (char c : line)
            if (c == '\t')
                rows.back().emplace_back();
            else
                rows.back().back() += c;
    }
    return rows;
}

// The statement of the runs: the first 25 customers.
inline const TStatementTexts kCustomers{"kundennr, vorname, nachname, strasse, ort, angelegt",
                                        "kunden WHERE kundennr <= 25 ORDER BY kundennr"};

} // namespace velquin::test
