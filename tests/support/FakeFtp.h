#pragma once

#include "support/ScriptServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace velquin::test {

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
