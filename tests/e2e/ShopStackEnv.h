#pragma once

#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "support/ScriptServer.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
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

// The statement of the runs: the first 25 customers.
inline const TStatementTexts kCustomers{"kundennr, vorname, nachname, strasse, ort, angelegt",
                                        "kunden WHERE kundennr <= 25 ORDER BY kundennr"};

// The fake FTP server in one of its modes, serving FILE when given;
// Output() gives its command log.
struct FakeFtp : ScriptServer {
    explicit FakeFtp(const std::string& mode, const std::string& file = {})
        : ScriptServer("/usr/bin/python3 " VELQUIN_SOURCE_DIR "/tests/e2e/fake_ftpd.py " + mode +
                       (file.empty() ? "" : " '" + file + "'")) {}
    // The command log of a server no client may have come to: a session of
    // its own that only quits ends it, so the log is "QUIT" alone unless
    // someone else came first.
    std::string OutputAfterOwnQuit() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            char greeting[64];
            ::recv(s, greeting, sizeof greeting, 0);
            ::send(s, "QUIT\r\n", 6, MSG_NOSIGNAL);
            ::recv(s, greeting, sizeof greeting, 0);
        }
        ::close(s);
        return Output();
    }
};

} // namespace velquin::test
