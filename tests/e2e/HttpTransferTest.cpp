// The result fetched from the gateway's own address (result_transfer http) on
// the shop stack, without any FTP server: the same bytes as over FTP, a
// download that breaks off and goes on, and the refused tokens and names.

#include "CliOnStack.h"
#include "app/core/FtpFetch.h"
#include "app/core/Gateway.h"
#include "app/core/HttpFetch.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringList.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <regex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::RunShell;
using velquin::test::StackValue;

// Checks that a query result fetched over HTTP with its token is the same data as over FTP,
// survives a broken connection and leaves nothing behind on the server. In the fixture tests a
// query fills the shared answer with file name, size and token, and the fetch after it works from
// that answer, so the query has to come first. The server folder's listing is taken before each
// test and compared again afterwards; a test that queries must therefore also fetch to the end.
// The last test takes the same path through the command line.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The request's own files in the gateway's folder.
std::vector<std::string> FilesOnServer() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(StackValue("GATEWAY_DIR")))
        if (entry.path().filename().string().starts_with("exportcsv-"))
            names.push_back(entry.path().filename().string());
    // The order of a directory iterator is unspecified; sorted, two listings can be compared with
    // ==.
    std::sort(names.begin(), names.end());
    return names;
}

// A completed TCP connect is the whole check: true means that something listens on the port, not
// that it already answers HTTP.
bool Accepts(const std::string& host, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// An IPv4 address of this machine other than loopback, so that a download
// from it is compressed; loopback where there is none.
std::string OwnAddress() {
    // This value stays when the interface list can't be read or holds no other IPv4 address.
    std::string found = "127.0.0.1";
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return found;
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                    sizeof text);
        found = text;
        // The first match wins; the list is freed only after the loop, as the entries point into
        // it.
        break;
    }
    ::freeifaddrs(all);
    return found;
}

// Binds to port 0, which the zeroed address stands for, so that the kernel picks a free port, and
// reads the choice back with getsockname. The socket is closed before returning so that the server
// started next can bind the number itself.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(s);
    return ntohs(addr.sin_port);
}

// The stack's gateway on a web server of its own whose first download of a
// result file breaks off halfway (tests/e2e/cut_gateway.php), reached over
// the machine's own address.
class CuttingGateway {
public:
    explicit CuttingGateway(const fs::path& mark) : port_(FreePort()) {
        const std::string dir = StackValue("GATEWAY_DIR");
        // env sets the two variables and then replaces itself with php, so the pid of the spawn is
        // the web server's own. PHP's built-in server calls the script given last for each
        // request.
        std::vector<std::string> args = {"/usr/bin/env",
                                         "VELQUIN_GATEWAY_DIR=" + dir,
                                         "VELQUIN_CUT_MARK=" + mark.string(),
                                         "php",
                                         "-d",
                                         "mysqli.default_socket=" + StackValue("MYSQL_SOCKET"),
                                         "-S",
                                         host_ + ":" + std::to_string(port_),
                                         "-t",
                                         fs::path(dir).parent_path().string(),
                                         VELQUIN_SOURCE_DIR "/tests/e2e/cut_gateway.php"};
        // The pointers lead into the strings of args, which must neither change nor go away until
        // the spawn has returned. The closing null ends the list.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns an error number instead of -1, hence the comparison with 0. A pid_
        // of 0 then marks that there is no child to wait for or to stop.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Waits until the server takes connections, for at most 300 pauses of 50 ms, 15 seconds in
        // sum. Without a child the loop ends at once, and a timeout shows only later, as a failed
        // fetch.
        for (int i = 0; i < 300 && pid_ > 0 && !Accepts(host_, port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~CuttingGateway() {
        // The check matters: kill with pid 0 would signal the test's whole process group. The
        // waitpid afterwards reaps the child and returns only once the server is gone.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would stop and reap the same process a second time.
    CuttingGateway(const CuttingGateway&) = delete;
    CuttingGateway& operator=(const CuttingGateway&) = delete;

    std::string Url() const {
        return "http://" + host_ + ":" + std::to_string(port_) + "/velquin/";
    }

private:
    std::string host_ = OwnAddress();
    int port_;
    pid_t pid_ = 0;
};

// A statement with umlauts, quotes and NULLs over more than one block of the
// gateway's download.
const TStatementTexts kOrders{"p.bestellnr, p.pos, a.bezeichnung, p.menge, p.einzelpreis, b.datum",
                              "positionen p JOIN artikel a USING (artikelnr) JOIN bestellungen b "
                              "USING (bestellnr) ORDER BY p.bestellnr, p.pos"};

class HttpTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(StackValue("HTTP_PORT").empty())
            << "the shop stack is not running: see the shop_stack_start test's output";
        gateway = {StackValue("SERVER_PATH"), "localhost", StackValue("SHOP_USER"),
                   StackValue("SHOP_PASS"), StackValue("SHOP_DB")};
        gateway.Transfer = TResultTransfer::Http;
        // Taken before the test's first query, so files that an earlier run left behind don't
        // count against this one.
        before = FilesOnServer();
    }
    void TearDown() override {
        EXPECT_EQ(FilesOnServer(), before) << "a file stayed on the server";
    }

    bool Query(const TStatementTexts& statement, bool describe = true) {
        return QueryGateway(gateway, http, statement, log, answer, describe);
    }
    // A fetch as a run makes it, its files put in place at once.
    bool Fetch(const std::string& url = {}, bool description = true) {
        // Only the copy gets the other address, so later queries still go to the stack's own
        // gateway.
        TGatewaySettings from = gateway;
        if (!url.empty()) from.ServerPath = url;
        THttpFetch fetch(from, http, log);
        // Accept runs only after a complete download; on failure the result is false and nothing
        // is put in place.
        return fetch.Download(answer, description) && fetch.Accept();
    }
    // Needs at least one line in the log, as the index is the count minus one.
    std::string LastLine() const { return log.Lines()[log.Lines().Count() - 1]; }

    test::WorkFolder work; // the downloads go to "import/exportcsv.csv" below it
    TGatewaySettings gateway;
    THttpClientSettings http;
    TLogBook log;
    TGatewayAnswer answer;
    std::vector<std::string> before;
};

// The FTP fetch comes first and serves as the reference; the same statement is then queried again
// for HTTP, since the first result is already used up.
TEST_F(HttpTransfer, TheFilesArriveAsOverFtpAndLeaveTheServer) {
    TFtpClientSettings ftp;
    ftp.Host = StackValue("FTP_SERVER");
    ftp.Username = StackValue("FTP_USER");
    ftp.Password = StackValue("FTP_PASS");
    // Set before the query, because the settings go to the gateway with it and the answer has to
    // suit the fetch that follows.
    gateway.Transfer = TResultTransfer::Ftp;
    ASSERT_TRUE(Query(kOrders)) << log.Lines().Text();
    {
        TFtpFetch fetch(ftp, StackValue("FTP_PATH"), log);
        ASSERT_TRUE(fetch.Download(answer, true) && fetch.Accept()) << log.Lines().Text();
    }
    const std::string overFtp = ReadFile("import/exportcsv.csv");
    const std::string describedOverFtp = ReadFile("import/exportcsv.columns");
    // With the FTP files gone, the comparisons below can't pass on leftovers should the HTTP fetch
    // write nothing.
    fs::remove("import/exportcsv.csv");
    fs::remove("import/exportcsv.columns");

    gateway.Transfer = TResultTransfer::Http;
    // Drops the lines of the FTP part, so the log can be compared as a whole with the two lines of
    // the HTTP run.
    log.Clear();
    ASSERT_TRUE(Query(kOrders)) << log.Lines().Text();
    EXPECT_EQ(answer.Token.size(), 64u);
    // The result, its description and the token wait on the server ...
    const std::string stem = answer.ResultFile.substr(0, answer.ResultFile.size() - 4);
    EXPECT_EQ(FilesOnServer().size(), before.size() + 3);
    EXPECT_TRUE(fs::exists(StackValue("GATEWAY_DIR") + "/" + stem + ".token"));
    std::vector<std::int64_t> progress;
    {
        THttpFetch fetch(gateway, http, log);
        fetch.OnProgress = [&](std::int64_t received, std::int64_t announced) {
            // Each call has to announce the size of the result itself, so progress reported for
            // the description with another size would fail here.
            EXPECT_EQ(announced, *answer.ResultBytes);
            progress.push_back(received);
        };
        ASSERT_TRUE(fetch.Download(answer, true) && fetch.Accept()) << log.Lines().Text();
    }
    // ... until their download is complete.
    EXPECT_EQ(FilesOnServer(), before);
    EXPECT_EQ(log.Lines(),
              (TStringList{"Lese mySQL ergebnis.", "Lade das Ergebnis über HTTP"_cp1252}));
    // Keeps the comparison from passing on two empty or tiny files.
    EXPECT_GT(overFtp.size(), 100000u);
    // Compared inside EXPECT_TRUE, so a difference doesn't print both files in full.
    EXPECT_TRUE(ReadFile("import/exportcsv.csv") == overFtp) << "the bytes differ from FTP's";
    EXPECT_EQ(ReadFile("import/exportcsv.columns"), describedOverFtp);
    EXPECT_EQ(fs::status("import/exportcsv.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(progress.empty());
    // Equal neighbours are allowed, but the count must never fall back, and the last call has to
    // reach the full size.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), *answer.ResultBytes);
}

TEST_F(HttpTransfer, ADownloadThatBreaksOffGoesOnToTheSameBytes) {
    // Declared before the server so that it is destroyed after it: the folder outlives the process
    // that writes the mark.
    const test::TempDir mark;
    CuttingGateway cutting(mark.path() / "cut");
    ASSERT_TRUE(Query(kOrders)) << log.Lines().Text();
    // Read before the fetch, since a completed download removes the file from the server. The
    // local file has plain line feeds, so CRLF is turned into LF before comparing.
    const std::string onServer = StringReplaceAll(
        ReadFile(StackValue("GATEWAY_DIR") + "/" + answer.ResultFile), "\r\n", "\n");
    ASSERT_TRUE(Fetch(cutting.Url())) << log.Lines().Text();
    // Without the mark an undisturbed download would pass as well and prove nothing about going
    // on.
    ASSERT_TRUE(fs::exists(mark.path() / "cut")) << "the download was not cut";
    // The second request asked for the rest only.
    ASSERT_EQ(log.Lines().Count(), 3);
    std::smatch m;
    // The match results hold iterators into this string, so it needs a name and must live as long
    // as they are read.
    const std::string note = log.Lines()[2];
    ASSERT_TRUE(std::regex_match(note, m,
                                 std::regex("Hinweis: Der Download von " + answer.ResultFile +
                                            " brach nach (\\d+) von (\\d+) Bytes ab; er wird "
                                            "fortgesetzt \\(Versuch 2 von 3\\)")))
        << note;
    // A break at 0 would be a new start and one at the full size no break; only a value in between
    // shows a continuation.
    EXPECT_GT(std::stoll(m[1]), 0);
    EXPECT_LT(std::stoll(m[1]), std::stoll(m[2]));
    EXPECT_TRUE(ReadFile("import/exportcsv.csv") == onServer) << "the bytes differ";
}

TEST_F(HttpTransfer, AWrongOrUsedTokenAndAForeignNameBringNoData) {
    ASSERT_TRUE(Query({"kundennr, ort", "kunden WHERE kundennr <= 5"}, false));
    const TGatewayAnswer right = answer;
    // As long as a real token, so the refusal rests on the value and not on the length.
    answer.Token = std::string(64, 'a');
    EXPECT_FALSE(Fetch({}, false));
    EXPECT_EQ(LastLine(), "Fehler: Der Gateway verweigert den Download von " + right.ResultFile +
                              " (HTTP 403: Token falsch oder schon benutzt) – das Token ist falsch "
                              "oder schon benutzt; den Lauf neu starten"_cp1252);
    EXPECT_TRUE(fs::is_empty("import")) << "no file, not even a temporary one";
    // The refused attempt must not have used up the right token: the same answer still has to
    // bring the file.
    answer = right;
    ASSERT_TRUE(Fetch({}, false)) << log.Lines().Text();
    // Cleared so that the check below shows whether the second, refused fetch left anything.
    fs::remove("import/exportcsv.csv");
    EXPECT_FALSE(Fetch({}, false));
    EXPECT_NE(LastLine().find("(HTTP 403: Token falsch oder schon benutzt)"), std::string::npos)
        << LastLine();
    EXPECT_TRUE(fs::is_empty("import"));

    // Nothing but the gateway's own files: no byte of anything else.
    ASSERT_TRUE(Query({"1", "DUAL"}, false));
    const std::string token = answer.ResultFile.substr(0, answer.ResultFile.size() - 4) + ".token";
    for (const std::string& name :
         std::vector<std::string>{"config.php", "gateway-lib.php", "../velquin/index.php", token}) {
        // curl prints the body and then a space and the status. An output of exactly " 404"
        // therefore also proves that the body was empty. The token sent is valid, so only the name
        // can be the reason.
        const auto r = RunShell("curl -s -w ' %{http_code}' --data-urlencode 'fetch=" + name +
                                "' --data-urlencode 'token=" + answer.Token + "' " +
                                StackValue("SERVER_PATH"));
        EXPECT_EQ(r.out, " 404") << name;
    }
    // The four refusals left token and result usable; this fetch also clears them from the server,
    // as the check after the test demands.
    ASSERT_TRUE(Fetch({}, false)) << log.Lines().Text();
}

// velquin-cli with result_transfer http: a run and its export need no FTP server.
class HttpTransferRun : public test::CliOnStack {
protected:
    void AddToConfig() override {
        WriteSetting(SettingsKey, "result_transfer", "http");
        WriteSetting(SettingsKey, "ftp_server", "127.0.0.1:1"); // nothing listens there
    }
};

TEST_F(HttpTransferRun, TheCommandLineRunsWithoutFtpToTheExportOfAnFtpRun) {
    const std::vector<std::string> before = FilesOnServer();
    ASSERT_EQ(Cli("statements add Bestellungen").exitCode, 0);
    // The statement's parts stand in single quotes for the shell, so kOrders must not contain any
    // itself.
    ASSERT_EQ(Cli("statements set Bestellungen --select '" + kOrders.Select + "' --from '" +
                  kOrders.From + "'")
                  .exitCode,
              0);
    auto r = Cli("run --statement Bestellungen --format txt --names");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The literal is split after \xBC because a hex escape takes every hex digit that follows, and
    // the b and e of "ber" are such digits. The program prints UTF-8, unlike the log lines in the
    // tests above.
    EXPECT_EQ(r.out, "Lese mySQL ergebnis.\nLade das Ergebnis \xC3\xBC"
                     "ber HTTP\nDer Datenexport in die Datei export/Export.TXT wurde erfolgreich "
                     "beendet.\nExportdatei: export/Export.TXT\n");
    const std::string overHttp = ReadFile(work.path() / "export/Export.TXT");
    EXPECT_EQ(FilesOnServer(), before);

    // The same statement runs again, now with the real FTP server, so only the way of transfer
    // differs between the two exports.
    ASSERT_EQ(Cli("settings set result_transfer ftp").exitCode, 0);
    ASSERT_EQ(Cli("settings set ftp_server " + StackValue("FTP_SERVER")).exitCode, 0);
    r = Cli("run --statement Bestellungen --format txt --names");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(ReadFile(work.path() / "export/Export.TXT") == overHttp)
        << "the exports over FTP and HTTP differ";
}

} // namespace
