// Runs that put their file on a server: FTP with TLS, SFTP and WebDAV over
// HTTPS, each a real server on loopback with its own login and trust.

#include "CliOnStack.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "support/SpawnedServer.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>

using namespace velquin;
using velquin::test::MakeLoopbackCertificate;
using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "velquin";
constexpr const char* kPassword = "Geh\xE2\x82\xACim"; // UTF-8, as the servers compare it
constexpr const char* kStoredPassword = "Geh\x80im";   // as the settings hold it

// tests/e2e/upload_server.py in one of its modes, serving root/ with up/ in
// it; ended when the object goes. Its log lists the file operations.
class UploadServer {
public:
    UploadServer(const std::string& mode, const fs::path& dir)
        : Root(dir / "root"), Log(dir / "operations") {
        fs::create_directories(Root / "up");
        if (mode == "sftp") {
            Trusted = (dir / "known_hosts").string();
            Other = (dir / "other_hosts").string();
        } else {
            Trusted = (dir / "cert.pem").string();
            Other = (dir / "key.pem").string();
            EXPECT_TRUE(MakeLoopbackCertificate(Trusted, Other));
        }
        server_ = std::make_unique<test::SpawnedServer>(std::vector<std::string>{
            "/usr/bin/python3", VELQUIN_SOURCE_DIR "/tests/e2e/upload_server.py", mode,
            Root.string(), Log.string(), kUser, kPassword, Trusted, Other});
        Port = server_->Port;
    }
    UploadServer(const UploadServer&) = delete;
    UploadServer& operator=(const UploadServer&) = delete;

    std::string Operations() const { return fs::exists(Log) ? ReadFile(Log) : std::string(); }

    fs::path Root, Log;
    // SFTP: a known_hosts file with the server's key, and one with another
    // key for the same address. Else the certificate, and its key.
    std::string Trusted, Other;
    int Port = 0;

private:
    std::unique_ptr<test::SpawnedServer> server_;
};

class Upload : public test::CliOnStack {
protected:
    void AddToConfig() override {
        TStatementFile statements;
        statements.Save(statements.Add("Kunden"), test::kCustomers);
    }
    void Set(const char* name, const std::string& value) {
        SetConfigDirectory(config.path());
        WriteSetting(SettingsKey, name, value);
        SetConfigDirectory({});
    }
    // The login, and the server's certificate or host key trusted or not.
    void Trust(const std::string& mode, const UploadServer& server, bool trusted) {
        Set("upload_user", kUser);
        Set("upload_pass", kStoredPassword);
        const std::string& file = trusted ? server.Trusted : server.Other;
        Set("upload_known_hosts", mode == "sftp" ? file : "");
        Set("upload_ca_file", mode != "sftp" && trusted ? file : "");
    }

    TempDir servers;
};

// A name with a blank and an umlaut: escaped in the addresses, quoted in
// SFTP's commands.
const std::string kName = "Kunden \xC3\x9C"
                          "bersicht.csv";

// Each protocol writes the temporary name, then renames it over an older
// file of the same name; the file arrives byte for byte. The WebDAV run
// takes its address from the setting.
TEST_F(Upload, EachProtocolWritesATemporaryNameAndRenamesItOverTheOldFile) {
    struct Case {
        const char* mode;
        const char* address; // {} stands for the port
        const char* operations;
    } cases[] = {
        {"ftps", "ftps://127.0.0.1:{}/up/", "open up/{0}.part\nrename up/{0}.part up/{0}\n"},
        {"sftp", "sftp://velquin@127.0.0.1:{}/up",
         "open up/{0}.part\nremove up/{0}\nrename up/{0}.part up/{0}\n"},
        {"webdav", "https://127.0.0.1:{}/up/", "open up/{0}.part\nrename up/{0}.part up/{0}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UploadServer server(c.mode, servers.path() / c.mode);
        ASSERT_NE(server.Port, 0) << "the server did not start";
        test::WriteFile(server.Root / "up" / kName, "alt\n");
        Trust(c.mode, server, true);
        const std::string url = fmt::format(fmt::runtime(c.address), server.Port);
        const bool viaSetting = std::string(c.mode) == "webdav";
        Set("upload_url", viaSetting ? url : "");
        const auto r = Cli("run --statement Kunden --format csv --output 'export/" + kName + "'" +
                           (viaSetting ? "" : " --upload '" + url + "'"));
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string plain = viaSetting || std::string(c.mode) == "ftps"
                                      ? url
                                      : fmt::format("sftp://127.0.0.1:{}/up/", server.Port);
        EXPECT_NE(r.out.find(kName + " hochgeladen nach " + plain + "\n"), std::string::npos)
            << r.out;
        const std::string local = ReadFile(work.path() / "export" / kName);
        ASSERT_GT(local.size(), 100u);
        EXPECT_EQ(ReadFile(server.Root / "up" / kName), local);
        EXPECT_EQ(server.Operations(), fmt::format(fmt::runtime(c.operations), kName));
        EXPECT_FALSE(fs::exists(server.Root / "up" / (kName + ".part")));
    }
}

// A server whose certificate or host key is not trusted gets nothing, nor
// does one that refuses the login; the run ends with exit code 1 and names
// the setting to check, and the written file stays.
TEST_F(Upload, AnUntrustedOrRefusingServerFailsTheRunAndTheFileStays) {
    struct Case {
        const char* mode;
        bool trusted;
        const char* password;
        const char* cause;
    } cases[] = {
        {"ftps", false, kStoredPassword,
         "Zertifikat ung\xC3\xBCltig: selbst signiert \xE2\x80\x93 upload_ca_file pr\xC3\xBC"
         "fen"},
        {"webdav", false, kStoredPassword,
         "upload_ca_file pr\xC3\xBC"
         "fen"},
        {"sftp", false, kStoredPassword, "der Schl\xC3\xBCssel des SSH-Servers steht nicht in "},
        {"sftp", true, "falsch",
         "Anmeldung abgelehnt \xE2\x80\x93 upload_user und upload_pass pr\xC3\xBC"
         "fen"},
        {"webdav", true, "falsch",
         "der Server antwortet HTTP/1.1 401 Unauthorized \xE2\x80\x93 upload_user und "
         "upload_pass pr\xC3\xBC"
         "fen"},
    };
    // An address Velquin does not upload to is refused before anything is asked.
    const auto plain = Cli("run --statement Kunden --format csv --upload http://127.0.0.1:1/up/");
    EXPECT_EQ(plain.exitCode, 2) << plain.out;
    EXPECT_NE(plain.out.find("unverschl\xC3\xBCsselt; https:// verwenden"), std::string::npos)
        << plain.out;
    EXPECT_TRUE(fs::is_empty(work.path() / "export"));

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        UploadServer server(c.mode, servers.path() / std::to_string(++n));
        ASSERT_NE(server.Port, 0) << "the server did not start";
        Trust(c.mode, server, c.trusted);
        Set("upload_pass", c.password);
        const auto r =
            Cli(fmt::format("run --statement Kunden --format csv --output "
                            "export/{}.csv --upload '{}://127.0.0.1:{}/up/'",
                            n, c.mode == std::string("webdav") ? "https" : c.mode, server.Port));
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find(fmt::format("Fehler: Upload von export/{}.csv nach ", n)),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(c.cause), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("die Datei bleibt lokal erhalten"), std::string::npos) << r.out;
        EXPECT_GT(ReadFile(work.path() / "export" / (std::to_string(n) + ".csv")).size(), 100u);
        EXPECT_EQ(server.Operations(), "") << "the server got a file";
        EXPECT_TRUE(fs::is_empty(server.Root / "up"));
        const std::string log = Cli("log").out;
        EXPECT_NE(log.find("Fehler: Upload von export/" + std::to_string(n) + ".csv"),
                  std::string::npos)
            << log;
    }
}

} // namespace
