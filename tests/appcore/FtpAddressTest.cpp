#include "app/core/FtpFetch.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

TEST(ParseFtpServer, TakesAnOptionalSchemeAndPort) {
    const struct {
        const char* server;
        const char* scheme;
        const char* host;
        int port;
    } cases[] = {
        {"ftp.example.org", "ftp", "ftp.example.org", 21},
        {"ftp.example.org:2121", "ftp", "ftp.example.org", 2121},
        {"ftp://ftp.example.org/", "ftp", "ftp.example.org", 21},
        {"FTPS://secure.example.org", "ftps", "secure.example.org", 21},
        {"sftp://ssh.example.org", "sftp", "ssh.example.org", 22},
        {"sftp://ssh.example.org:2222", "sftp", "ssh.example.org", 2222},
        {"[::1]:2121", "ftp", "::1", 2121},
        {"::1", "ftp", "::1", 21},
        {"", "ftp", "", 21},
    };
    for (const auto& c : cases) {
        TFtpAddress a = ParseFtpServer(c.server, 21);
        EXPECT_EQ(a.Scheme, c.scheme) << c.server;
        EXPECT_EQ(a.Host, c.host) << c.server;
        EXPECT_EQ(a.Port, c.port) << c.server;
    }
}

TEST(ParseFtpServer, RefusesUnknownSchemesAndBadPorts) {
    for (const char* server : {"http://x", "x:port", "x:0", "x:70000"})
        EXPECT_THROW(ParseFtpServer(server, 21), Error) << server;
}

TEST(ParseFtpServer, NeverRepeatsWhatMayBeAPassword) {
    const char* const login = "Der FTP-Server darf keine Zugangsdaten enthalten; Benutzer und "
                              "Kennwort gehören in ftp_user und ftp_pass"_cp1252;
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://user:Geheim99@host", login},
        {"ftp://user:Geheim99@host:21", login},
        {"user@[::1]:21", login},
        {"host:21x", "Ungültiger FTP-Port in ftp_server"_cp1252},
        {"host:70000", "Ungültiger FTP-Port: 70000"_cp1252},
    };
    for (const auto& [server, message] : cases) {
        try {
            ParseFtpServer(server, 21);
            ADD_FAILURE() << server;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

} // namespace
