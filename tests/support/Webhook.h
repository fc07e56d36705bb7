#pragma once

#include "support/ScriptServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace velquin::test {

// tests/e2e/webhook_server.py answering STATUS; Notices() ends it and gives
// one line per notice received: its content type and its JSON, keys sorted.
struct Webhook : ScriptServer {
    explicit Webhook(int status)
        : ScriptServer("/usr/bin/python3 " VELQUIN_SOURCE_DIR "/tests/e2e/webhook_server.py " +
                       std::to_string(status)) {}
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/hook"; }
    std::string Notices() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const char get[] = "GET /ende HTTP/1.0\r\n\r\n";
            ::send(s, get, sizeof get - 1, MSG_NOSIGNAL);
            char answer[256];
            while (::recv(s, answer, sizeof answer, 0) > 0) {}
        }
        ::close(s);
        return Output();
    }
};

} // namespace velquin::test
