#pragma once

#include "support/SpawnedServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace velquin::test {

inline constexpr const char* kSmtpUser = "velquin";
inline constexpr const char* kSmtpPassword =
    "Geh\xE2\x82\xACim"; // UTF-8, as the server compares it

// tests/e2e/smtp_server.py in one of its modes, with a fresh self-signed
// certificate for 127.0.0.1, on the port given or a free one; ended when the
// object goes.
class SmtpServer {
public:
    SmtpServer(const std::filesystem::path& dir, const std::string& mode, int port = 0)
        : Mails(dir / ("mails-" + mode + "-" + std::to_string(port))) {
        Cert = (dir / "cert.pem").string();
        const std::string key = (dir / "key.pem").string();
        if (!std::filesystem::exists(Cert)) {
            EXPECT_TRUE(MakeLoopbackCertificate(Cert, key));
        }
        std::filesystem::create_directories(Mails);
        server_ = std::make_unique<SpawnedServer>(std::vector<std::string>{
            "/usr/bin/python3", VELQUIN_SOURCE_DIR "/tests/e2e/smtp_server.py", Mails.string(),
            Cert, key, kSmtpUser, kSmtpPassword, mode, std::to_string(port)});
        Port = server_->Port;
    }

    int Port = 0;
    std::filesystem::path Mails; // N.eml, N.txt (envelope, subject, text), N.att.NAME
    std::string Cert;

private:
    std::unique_ptr<SpawnedServer> server_;
};

} // namespace velquin::test
