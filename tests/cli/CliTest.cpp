// velquin-cli settings and statements, run as a user would.

#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

struct Result {
    int exitCode = -1;
    std::string out; // standard output and standard error
};

// Runs velquin-cli with the arguments (a shell word list) and the input.
Result Cli(const std::string& args, const std::string& input = "") {
    TempDir io;
    velquin::test::WriteFile(io.path() / "in", input);
    std::string command = std::string(VELQUIN_CLI) + " " + args + " <" + (io / "in") + " 2>&1";
    Result r;
    FILE* p = ::popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class VelquinCli : public ::testing::Test {
protected:
    std::string Config() const { return "--config " + (dir / "cfg"); }
    TempDir dir;
};

TEST_F(VelquinCli, StatementsRoundTripWithConfigBeforeOrAfterTheCommand) {
    EXPECT_EQ(Cli(Config() + " statements add 'Kunden Übersicht'").out, "0=Kunden Übersicht\n");
    EXPECT_EQ(Cli("statements add Artikel " + Config()).out, "1=Artikel\n");
    Result set =
        Cli("statements set 0 --select 'name, \"ort\"' --from 'kunden # K\\\\ö' " + Config());
    EXPECT_EQ(set.exitCode, 0) << set.out;
    EXPECT_EQ(Cli("statements " + Config() + " delete 1").exitCode, 0);
    EXPECT_EQ(Cli(Config() + " statements list").out, "0=Kunden Übersicht\n");
    // Inside, the texts are Windows-1252.
    EXPECT_EQ(ReadFile(dir.path() / "cfg/statement.ini"),
              "[NAMES]\r\n0=Kunden \xDC"
              "bersicht\r\n[SELECT]\r\n0=name, \"ort\"\r\n"
              "[FROM]\r\n0=kunden # K\\\\\xF6\r\n");
}

TEST_F(VelquinCli, WrongUseEndsWithExitCodeTwoAndAGermanMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"statements delete 4", "Es gibt kein Statement mit dem Schlüssel 4"},
        {"statements set 0 --select x", "Es gibt kein Statement"},
        {"statements add ''", "Der Name darf nicht leer sein"},
        {"statements add \"$(printf 'Kunden\\n5=Falle')\"",
         "Der Name darf keinen Zeilenumbruch enthalten"},
        {"statements", "Es fehlt der Befehl"},
        {"statements list --gibtsnicht", "Unerwartete Angabe"},
        {"settings set web_gibtsnicht x", "Unbekannte Einstellung: web_gibtsnicht"},
        {"settings set web_proxy_port 80a", "'80a' ist kein gültiger Integerwert"},
        {"settings set ftp_proxy_type 9", "ftp_proxy_type ist -1 (keiner) oder einer von: 0 None,"},
        {"settings set csv_separator '\"'", "csv_separator ist ein Zeichen außer"},
        {"settings set csv_separator ab", "csv_separator ist ein Zeichen"},
        {"settings set csv_encoding latin1", "csv_encoding ist utf8 oder ansi"},
        {"settings set json_lines ja", "json_lines ist 0 oder 1"},
        {"settings set web_method PUT", "web_method ist POST (Vorgabe) oder GET"},
        // A password on the command line would stay in the shell's history.
        {"settings set ftp_pass Geheim99", "Kennwörter werden nur von der Standardeingabe"},
    };
    for (const auto& [args, message] : cases) {
        Result r = Cli(std::string(args) + " " + Config());
        EXPECT_EQ(r.exitCode, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find(message), std::string::npos) << args << ": " << r.out;
    }
}

TEST_F(VelquinCli, SettingsShowMasksPasswordsAndSetReadsStandardInput) {
    EXPECT_EQ(Cli("settings set web_host db.example.org " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("settings set web_pass " + Config(), "Geh€im\n").exitCode, 0);
    EXPECT_EQ(Cli("settings set ftp_proxy_type 6 " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("settings set csv_separator tab " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("settings set json_lines 1 " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("settings set web_secret " + Config(), "Gateway-Geheimnis\n").exitCode, 0);
    EXPECT_EQ(Cli("settings set web_method GET " + Config()).exitCode, 0);
    Result show = Cli("settings show " + Config());
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_NE(show.out.find("web_host=db.example.org\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("web_pass=********\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ftp_pass=\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ftp_proxy_type=6\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ftp_timeout=\ncsv_separator=tab\ncsv_encoding=\njson_lines=1\n"),
              std::string::npos)
        << show.out;
    EXPECT_NE(show.out.find("web_secret=********\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("web_method=GET\n"), std::string::npos) << show.out;
    EXPECT_EQ(ReadFile(dir.path() / "cfg/settings.ini").find("Gateway-Geheimnis"),
              std::string::npos);
    EXPECT_EQ(show.out.find("Geh"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.path() / "cfg/settings.ini").find("Geh"), std::string::npos);
}

TEST_F(VelquinCli, AfterTheKeyIsLostPasswordsAreResetBeforeNewOnesAreSet) {
    EXPECT_EQ(Cli("settings set ftp_pass " + Config(), "alt\n").exitCode, 0);
    std::filesystem::remove(dir.path() / "cfg/secret.key");
    for (const char* command : {"settings set web_pass ", "settings show "}) {
        Result refused = Cli(command + Config(), "neu\n");
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_NE(refused.out.find("Fehler: Die Schlüsseldatei fehlt; gespeicherte "
                                   "Kennwörter können nicht mehr gelesen werden."),
                  std::string::npos)
            << refused.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg/secret.key"));
    Result reset = Cli("settings reset-passwords " + Config());
    EXPECT_EQ(reset.exitCode, 0) << reset.out;
    EXPECT_EQ(reset.out, "ftp_pass gelöscht\n");
    EXPECT_EQ(Cli("settings set web_pass " + Config(), "neu\n").exitCode, 0);
    Result show = Cli("settings show " + Config());
    EXPECT_NE(show.out.find("web_pass=********\nweb_database=\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ftp_pass=\n"), std::string::npos) << show.out;
}

TEST_F(VelquinCli, ARefusedWriteEndsWithExitCodeOne) {
    velquin::test::WriteFile(dir.path() / "cfg", "a file where the folder should be");
    Result r = Cli("statements add X " + Config());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(
        r.out.find("Fehler: In " + (dir / "cfg/statement.ini") + " kann nicht geschrieben werden"),
        std::string::npos)
        << r.out;
}

} // namespace
