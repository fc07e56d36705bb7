// velquin-cli settings and statements, run as a user would.

#include "support/TestSupport.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

using Result = velquin::test::ShellResult; // out: standard output and standard error

// Runs velquin-cli with the arguments (a shell word list) and the input.
Result Cli(const std::string& args, const std::string& input = "") {
    // The input goes through a file and a redirection, not the command line, so it needs no
    // quoting and may hold a NUL, as one password below does. With no input the command reads an
    // empty file and meets its end at once, instead of waiting for a terminal. The folder is
    // separate from the fixture's, so nothing extra appears beside the configuration under test.
    TempDir io;
    velquin::test::WriteFile(io.path() / "in", input);
    // The arguments are pasted in as they are, so the shell splits and expands them: a caller
    // quotes what must stay one word, and one case below makes its line break with $(printf ...).
    return velquin::test::RunShell(std::string(VELQUIN_CLI) + " " + args + " <" + (io / "in") +
                                   " 2>&1");
}

// GoogleTest builds a new fixture object for each test, so each starts with its own folder. Within
// a test, one call of Cli finds what an earlier one stored under cfg, which is why the order of
// the calls matters.
class VelquinCli : public ::testing::Test {
protected:
    // The folder cfg is not created here; the first command that stores something makes it. The
    // path is not quoted, so it must be free of spaces and other characters special to the shell.
    std::string Config() const { return "--config " + (dir / "cfg"); }
    TempDir dir;
};

TEST_F(VelquinCli, StatementsRoundTripWithConfigBeforeOrAfterTheCommand) {
    EXPECT_EQ(Cli(Config() + " statements add 'Kunden Übersicht'").out, "0=Kunden Übersicht\n");
    EXPECT_EQ(Cli("statements add Artikel " + Config()).out, "1=Artikel\n");
    // Four backslashes in this literal are two for the shell, and its single quotes keep both. The
    // bare # and the double quotes inside the values also reach the program unchanged.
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
    // Each pair holds the arguments and a part of the expected output; where the part ends in a
    // line break, it also fixes the end of the line. The name made with printf would, if stored,
    // add a line "5=Falle" to the file and so a second statement.
    const std::pair<const char*, const char*> cases[] = {
        {"statements delete 4", "Es gibt kein Statement \"4\""},
        {"statements set 0 --select x", "Es gibt kein Statement"},
        {"statements add ''", "Der Name darf nicht leer sein"},
        {"statements add \"$(printf 'Kunden\\n5=Falle')\"",
         "Der Name darf keinen Zeilenumbruch enthalten"},
        {"statements", "velquin-cli: Es fehlt der Befehl\nHilfe: velquin-cli statements --help\n"},
        {"statements list --gibtsnicht", "velquin-cli: Unerwartete Angabe: --gibtsnicht\nHilfe: "
                                         "velquin-cli statements list --help"},
        {"settings set", "Es fehlt NAME\nHilfe: velquin-cli settings set --help\n"},
        // A slip in the command's name gets the command meant, in any case.
        {"rn --statement Kunden",
         "velquin-cli: Unbekannter Befehl: rn \xE2\x80\x93 meinten Sie run?\n"
         "Hilfe: velquin-cli --help\n"},
        {"Statments list", "Unbekannter Befehl: Statments \xE2\x80\x93 meinten Sie statements?"},
        {"gibtsnicht", "velquin-cli: Unerwartete Angabe: gibtsnicht\nHilfe: velquin-cli --help\n"},
        {"convert --layout quer in.csv",
         "--layout: 'quer' ist nicht erlaubt, nur columnar, reversed, tabular\n"
         "Hilfe: velquin-cli convert --help"},
        {"convert --fields -3 in.csv", "--fields: '-3' ist keine ganze Zahl ab 0"},
        {"convert --title --no-title in.csv", "--title und --no-title schlie\xC3\x9F"
                                              "en sich aus\nHilfe: velquin-cli convert --help"},
        {"run --format txt", "Es fehlt --statement\nHilfe: velquin-cli run --help"},
        // A password on the command line would stay in the shell's history.
        {"settings set ftp_pass Geheim99", "Kennw\xC3\xB6rter werden nur von der Standardeingabe"},
    };
    for (const auto& [args, message] : cases) {
        Result r = Cli(std::string(args) + " " + Config());
        // Exit code 2 stands for a call that cannot be carried out as written. Tests below expect
        // 1 where the call is right but a file or key stops it.
        EXPECT_EQ(r.exitCode, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find(message), std::string::npos) << args << ": " << r.out;
    }
    // This case stays out of the table because the loop appends Config() to its arguments, and
    // --config would then no longer be the last word, without a value.
    EXPECT_EQ(Cli("statements list --config").out,
              "velquin-cli: Es fehlt der Wert zu --config\nHilfe: velquin-cli statements list "
              "--help\n");
}

// Each kind of setting refuses what its client could not use, naming what it
// takes; nothing is stored then.
TEST_F(VelquinCli, SettingsAreCheckedWhenSet) {
    // The arguments are a setting's name and its value in shell quoting, so '\"' arrives as a
    // single double quote. The first entry checks the whole sentence, the others mostly the part
    // that says what is allowed.
    const std::pair<const char*, const char*> refused[] = {
        {"web_timeout -5",
         "Ung\xC3\xBCltiger Wert f\xC3\xBCr web_timeout: '-5' \xE2\x80\x93 erlaubt "
         "ist eine ganze Zahl von Sekunden ab 0 (0: ohne Grenze); leer bedeutet 600"},
        {"ftp_timeout 1.5", "erlaubt ist eine ganze Zahl von Sekunden ab 0 (0: ohne Grenze); leer "
                            "bedeutet 60"},
        {"web_proxy_auth 7", "erlaubt ist einer von: 0 (Nein), 1 (Ja); leer bedeutet 1"},
        {"web_proxy_port 70000", "erlaubt ist eine Portnummer von 1 bis 65535"},
        {"ftp_proxy_port 80a", "erlaubt ist eine Portnummer von 1 bis 65535"},
        {"ftp_proxy_type Socks",
         "erlaubt ist einer von: 0 (keiner), 1 (HTTP-Proxy mit FTP), 2 (OPEN Host), 3 (SITE Host), "
         "4 (transparent), 5 (USER mit Proxy-Kennwort), 6 (USER Benutzer@Host)\n"},
        {"ftp_proxy_type -1", "erlaubt ist einer von: 0 (keiner)"},
        {"csv_separator '\"'", "erlaubt ist ein Zeichen au\xC3\x9F"
                               "er \" und Zeilenumbruch, oder tab"},
        {"csv_separator ab", "erlaubt ist ein Zeichen"},
        {"csv_encoding latin1", "erlaubt ist einer von: utf8, ansi\n"},
        {"json_lines 2", "erlaubt ist einer von: 0 (Nein), 1 (Ja); leer bedeutet 0"},
        {"column_names vielleicht", "erlaubt ist einer von: 0 (Nein), 1 (Ja); leer bedeutet 0"},
        {"web_method PUT", "erlaubt ist einer von: POST, GET; leer bedeutet POST"},
        {"ftp_max_bytes 4GiB", "erlaubt ist eine ganze Zahl von Bytes ab 0 (0: ohne Grenze); leer "
                               "bedeutet 4294967296"},
        {"pdf_paper a5", "erlaubt ist einer von: a4, a4-quer, letter\n"},
        {"result_transfer sftp", "erlaubt ist einer von: ftp, http; leer bedeutet ftp\n"},
        {"foo bar", "Unbekannte Einstellung: foo \xE2\x80\x93 g\xC3\xBCltig sind: web_server_path, "
                    "web_host, web_username,"},
    };
    for (const auto& [args, message] : refused) {
        Result r = Cli("settings set " + std::string(args) + " " + Config());
        EXPECT_EQ(r.exitCode, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find(message), std::string::npos) << args << ": " << r.out;
        // This can be checked after every case only because no value has yet been stored in this
        // test: one accepted value would create the file. The accepted values below must therefore
        // come after this loop.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg/settings.ini")) << args;
    }
    // The names list every setting, the added ones included, and "keiner" is said once.
    const std::string names = Cli("settings set foo bar " + Config()).out;
    // The line break after upload_ca_file fixes the end of the list, so a setting added behind it
    // must be added here too.
    EXPECT_NE(names.find("smtp_ca_file, column_names, ftp_max_bytes, ftp_total_timeout, "
                         "schedule_timeout, multiple_runs, pdf_paper, result_transfer, skip_empty, "
                         "compress, notify_url, notify_on, upload_url, upload_user, upload_pass, "
                         "upload_known_hosts, upload_ca_file\n"),
              std::string::npos)
        << names;
    // The first and the last position of a word are equal if it occurs once, and also if it is
    // missing; that it is there at all is checked by the ftp_proxy_type cases in the table above.
    const std::string types = Cli("settings set ftp_proxy_type 9 " + Config()).out;
    EXPECT_EQ(types.find("keiner"), types.rfind("keiner")) << types;
    EXPECT_EQ(types.find("None"), std::string::npos) << types;

    // A choice may also be typed by its label, in any case; the empty text clears.
    const std::pair<const char*, const char*> taken[] = {
        {"web_proxy_auth nein", "web_proxy_auth=0\n"},
        {"ftp_proxy_type Keiner", "ftp_proxy_type=0\n"},
        {"web_method get", "web_method=GET\n"},
        {"web_proxy_port 65535", "web_proxy_port=65535\n"},
        {"web_timeout 0", "web_timeout=0\n"},
        {"ftp_max_bytes 8589934592", "ftp_max_bytes=8589934592\n"},
        {"column_names ja", "column_names=1\n"},
        {"json_lines 1", "json_lines=1\n"},
        {"pdf_paper A4-Quer", "pdf_paper=a4-quer\n"},
        {"result_transfer HTTP", "result_transfer=http\n"},
        {"ftp_proxy_port ''", "ftp_proxy_port=\n"},
    };
    // All values gather in the same settings.ini, so a single "settings show" afterwards checks
    // them together and also shows that no later value displaced an earlier one. The byte limit
    // 8589934592 is two to the power of 33 and needs more than 32 bits.
    for (const auto& [args, line] : taken)
        EXPECT_EQ(Cli("settings set " + std::string(args) + " " + Config()).exitCode, 0) << args;
    const std::string show = Cli("settings show " + Config()).out;
    // The lines are compared with their line break, so "web_timeout=0" cannot be satisfied by a
    // longer number that begins with 0, and "ftp_proxy_port=" only by an empty value.
    for (const auto& [args, line] : taken)
        EXPECT_NE(show.find(line), std::string::npos) << line << show;
}

// A folder named by --config: what only reads needs it, what stores makes it.
TEST_F(VelquinCli, TheConfigurationFolderMustExistToReadAndIsMadeToWrite) {
    velquin::test::WriteFile(dir.path() / "datei", "");
    // Two levels are missing, so the write further down has to create the parent folder as well.
    const std::string missing = "--config " + (dir / "neu/tief");
    const std::string file = "--config " + (dir / "datei");
    // The file in.csv does not exist either, and there is no statement 0. Since the whole output
    // is compared, the message about the folder must come before any other complaint.
    for (const char* command : {"settings show", "statements list", "log",
                                "run --statement 0 --format txt", "convert in.csv"}) {
        Result r = Cli(std::string(command) + " " + missing);
        EXPECT_EQ(r.exitCode, 2) << command << ": " << r.out;
        EXPECT_EQ(r.out, "velquin-cli: Der Konfigurationsordner " + (dir / "neu/tief") +
                             " fehlt (--config); ein Befehl, der etwas speichert, legt ihn an\n")
            << command;
        r = Cli(std::string(command) + " " + file);
        EXPECT_EQ(r.exitCode, 2) << command << ": " << r.out;
        EXPECT_EQ(r.out,
                  "velquin-cli: --config " + (dir / "datei") + " ist eine Datei, kein Ordner\n");
    }
    // A command that stores something makes a missing folder, but it does not replace a file that
    // has the folder's name.
    EXPECT_EQ(Cli("statements add X " + file).exitCode, 2);
    // None of the refused commands may have made the folder. This has to be checked before the
    // next command, which creates it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "neu"));

    EXPECT_EQ(Cli("settings set web_host h " + missing).exitCode, 0);
    // owner_all is mode 0700: group and others get no access, at either level. The comparison is
    // for equality, so a parent folder made with the usual wider rights would fail it.
    for (const char* folder : {"neu", "neu/tief"})
        EXPECT_EQ(std::filesystem::status(dir.path() / folder).permissions(),
                  std::filesystem::perms::owner_all)
            << folder;
    EXPECT_EQ(Cli("statements add X --config " + (dir / "zwei")).out, "0=X\n");
    EXPECT_NE(Cli("settings show " + missing).out.find("web_host=h\n"), std::string::npos);
}

// Statements by name or key; a name is given once, and one that several
// statements share (made by hand) is refused with their keys.
TEST_F(VelquinCli, StatementsByNameOrKey) {
    EXPECT_EQ(Cli("statements add Kunden " + Config()).out, "0=Kunden\n");
    EXPECT_EQ(Cli("statements add Artikel " + Config()).out, "1=Artikel\n");
    // The name is taken by key 0, so the second add is refused and stores nothing; the message
    // gives the key under which the existing statement can be reached.
    Result again = Cli("statements add Kunden " + Config());
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.out,
              "velquin-cli: Es gibt schon ein Statement \"Kunden\" (Schl\xC3\xBCssel 0)\n");
    EXPECT_EQ(Cli("statements set Artikel --select nr --from artikel " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("statements set 0 --select id --from kunden " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("statements delete Kunden " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("statements list " + Config()).out, "1=Artikel\n");
    // Deleting by name removed key 0 from NAMES, SELECT and FROM alike. Artikel keeps key 1; the
    // remaining statements are not renumbered, so a key noted elsewhere still means the same
    // statement.
    EXPECT_EQ(ReadFile(dir.path() / "cfg/statement.ini"),
              "[NAMES]\r\n1=Artikel\r\n[SELECT]\r\n1=nr\r\n[FROM]\r\n1=artikel\r\n");

    // Written by hand because "statements add" refuses a second Doppelt. Statement 3 bears the
    // name "0", which is also the key of the first statement; the end of the test depends on that.
    velquin::test::WriteFile(dir.path() / "cfg/statement.ini",
                             "[NAMES]\r\n0=Doppelt\r\n1=Artikel\r\n2=Doppelt\r\n3=0\r\n");
    // The name is appended last, so each command must be able to take it there: as the value of
    // --statement, or as the argument of delete and set.
    for (const char* command :
         {"run --format txt --statement", "statements delete", "statements set --select x"}) {
        Result r = Cli(std::string(command) + " Doppelt " + Config());
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_EQ(r.out, "velquin-cli: Es gibt mehrere Statements \"Doppelt\", mit den "
                         "Schl\xC3\xBCsseln 0, 2; bitte den Schl\xC3\xBCssel angeben\n")
            << command;
    }
    // A name in another case names the one statement that has it, and the
    // name as written goes before it.
    velquin::test::WriteFile(dir.path() / "cfg/statement.ini",
                             "[NAMES]\r\n0=Doppelt\r\n1=Artikel\r\n2=Doppelt\r\n3=0\r\n"
                             "4=\xDC" "bersicht\r\n5=artikel\r\n");
    // The stored name begins with the Windows-1252 byte DC for a capital umlaut, the argument with
    // the UTF-8 bytes of the small one. The match must therefore bridge both the encoding and the
    // case of a letter outside ASCII.
    EXPECT_EQ(Cli("statements delete \xC3\xBC" "BERSICHT " + Config()).exitCode, 0);
    // Key 1 is Artikel and key 5 is artikel. Without the rule that the exact spelling goes first,
    // this name would fit both and be refused.
    EXPECT_EQ(Cli("statements delete artikel " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("statements list " + Config()).out, "0=Doppelt\n1=Artikel\n2=Doppelt\n3=0\n");
    // No statement is spelled doppelt, so case is ignored, and then keys 0 and 2 both fit. The
    // looser match must not pick one of them.
    Result shared = Cli("statements delete doppelt " + Config());
    EXPECT_EQ(shared.exitCode, 2);
    EXPECT_NE(shared.out.find("Schl\xC3\xBCsseln 0, 2;"), std::string::npos) << shared.out;
    // A key goes before a name that looks like it.
    EXPECT_EQ(Cli("statements delete 0 " + Config()).exitCode, 0);
    // Key 0 is gone and statement 3, named "0", is still there. That leaves one Doppelt, so its
    // name is unique again and the next delete accepts it.
    EXPECT_EQ(Cli("statements list " + Config()).out, "1=Artikel\n2=Doppelt\n3=0\n");
    EXPECT_EQ(Cli("statements delete Doppelt " + Config()).exitCode, 0);
    EXPECT_EQ(Cli("statements list " + Config()).out, "1=Artikel\n3=0\n");
}

// Every command's help and CLI11's own words are German.
TEST(VelquinCliHelp, EveryCommandsHelpIsGerman) {
    std::vector<std::string> commands = {""};
    // The list grows while it is walked: each help text adds the subcommands it names, until no
    // new ones turn up. The loop counts by index and asks for the size each time because push_back
    // may move the elements and would make the iterators of a range loop invalid.
    for (size_t i = 0; i < commands.size(); ++i) {
        // An entry is a line indented by two spaces, and the name runs to the next space: from the
        // root's help, a line "  run   ..." adds " run". The offset 9 is the length of "Befehle:"
        // with its line break.
        const std::string help = Cli(commands[i] + " --help").out;
        // Its commands, listed under "Befehle:", each have their own help.
        if (const size_t list = help.find("Befehle:\n"); list != std::string::npos)
            for (size_t at = list + 9; help.compare(at, 2, "  ") == 0; at = help.find('\n', at) + 1)
                commands.push_back(commands[i] + " " +
                                   help.substr(at + 2, help.find(' ', at + 2) - at - 2));
        // The search is case-sensitive and also finds these words inside longer ones, so a German
        // help text must not contain them even as a part of another word.
        for (const char* english : {"Usage", "OPTIONS", "Options", "SUBCOMMAND", "Subcommands",
                                    "Positionals", "REQUIRED", "Excludes", "Needs", "INPUT", "INT",
                                    "value in", "Print", "help message", "exit", "->"})
            EXPECT_EQ(help.find(english), std::string::npos)
                << "velquin-cli" << commands[i] << " --help: " << english << "\n"
                << help;
    }
    // If the heading or the indentation of the help changed, no subcommands would be found and the
    // loop would pass after the root alone. This lower bound, which counts the root as well,
    // prevents that.
    EXPECT_GE(commands.size(), 16u);
}

TEST_F(VelquinCli, SettingsShowMasksPasswordsAndSetReadsStandardInput) {
    EXPECT_EQ(Cli("settings set web_host db.example.org " + Config()).exitCode, 0);
    // The password is given on standard input, because the command refuses one among its
    // arguments. Its euro sign lies outside ASCII, and the line break ends the input.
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
    // A password that was not set is shown as empty, not as asterisks, so the display tells the
    // two apart.
    EXPECT_NE(show.out.find("ftp_pass=\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ftp_proxy_type=6\n"), std::string::npos) << show.out;
    // The four lines are compared as one piece, which also fixes their order and shows that
    // settings without a value are listed.
    EXPECT_NE(show.out.find("ftp_timeout=\ncsv_separator=tab\ncsv_encoding=\njson_lines=1\n"),
              std::string::npos)
        << show.out;
    EXPECT_NE(show.out.find("web_secret=********\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("web_method=GET\n"), std::string::npos) << show.out;
    EXPECT_EQ(ReadFile(dir.path() / "cfg/settings.ini").find("Gateway-Geheimnis"),
              std::string::npos);
    // "Geh" is the beginning of the password and also occurs in the gateway secret. It stops
    // before the euro sign, so it would be found in UTF-8 and in Windows-1252 alike.
    EXPECT_EQ(show.out.find("Geh"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.path() / "cfg/settings.ini").find("Geh"), std::string::npos);
}

TEST_F(VelquinCli, AfterTheKeyIsLostPasswordsAreResetBeforeNewOnesAreSet) {
    EXPECT_EQ(Cli("settings set ftp_pass " + Config(), "alt\n").exitCode, 0);
    // From here on settings.ini holds an ftp_pass that no key can open.
    std::filesystem::remove(dir.path() / "cfg/secret.key");
    // Setting is refused even though web_pass itself has no old value: one stored password that
    // cannot be read is enough.
    for (const char* command : {"settings set web_pass ", "settings show "}) {
        Result refused = Cli(command + Config(), "neu\n");
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_NE(refused.out.find("Fehler: Die Schl\xC3\xBCsseldatei fehlt; gespeicherte "
                                   "Kennw\xC3\xB6rter k\xC3\xB6nnen nicht mehr gelesen werden."),
                  std::string::npos)
            << refused.out;
    }
    // Neither command may have made a new key on its own, since the old password could not be
    // opened with it and the loss would be hidden.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg/secret.key"));
    Result reset = Cli("settings reset-passwords " + Config());
    EXPECT_EQ(reset.exitCode, 0) << reset.out;
    // Only ftp_pass is named: the attempt to set web_pass was refused, so there was nothing of it
    // to delete.
    EXPECT_EQ(reset.out, "ftp_pass gel\xC3\xB6scht\n");
    EXPECT_EQ(Cli("settings set web_pass " + Config(), "neu\n").exitCode, 0);
    Result show = Cli("settings show " + Config());
    EXPECT_NE(show.out.find("web_pass=********\nweb_database=\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ftp_pass=\n"), std::string::npos) << show.out;
}

TEST_F(VelquinCli, ARefusedWriteEndsWithExitCodeOne) {
    // A folder in the place of the file makes writing fail whoever runs the test; withdrawn write
    // permission would not stop root.
    std::filesystem::create_directories(dir.path() / "cfg/statement.ini");
    Result r = Cli("statements add X " + Config());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(
        r.out.find("Fehler: In " + (dir / "cfg/statement.ini") + " kann nicht geschrieben werden"),
        std::string::npos)
        << r.out;
}

// A line break in a value would make a second line of settings.ini, and so
// another setting; NUL would cut the value. Refused, whether typed as an
// argument or read from standard input; nothing is stored.
TEST_F(VelquinCli, AValueWithALineBreakOrNulIsRefused) {
    // The first two cases carry a real line break inside the shell's single quotes; the other two
    // give no value, so it is read from standard input. A lone carriage return counts as a line
    // break too. The password needs its length of 8 because a string built from the literal alone
    // would end at the NUL.
    const std::array<std::pair<const char*, std::string>, 4> cases = {{
        {"web_host 'db\nweb_pass=klar'", ""},
        {"web_host 'db\rweb_pass=klar'", ""},
        {"web_host", "db\rweb_pass=klar\n"},
        {"web_pass", std::string("geh\0eim\n", 8)},
    }};
    for (const auto& [args, input] : cases) {
        const Result r = Cli("settings set " + std::string(args) + " " + Config(), input);
        EXPECT_EQ(r.exitCode, 2) << args << r.out;
        EXPECT_NE(r.out.find("Ung\xC3\xBCltiger Wert f\xC3\xBCr web_"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(": ein Wert darf keinen Zeilenumbruch und kein NUL-Zeichen enthalten"),
                  std::string::npos)
            << r.out;
        // The message names the setting but must not repeat the value, which may be a password.
        EXPECT_EQ(r.out.find("klar"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg/settings.ini")) << args;
    }
}

// A command reads settings.ini once, however many values it takes from it;
// a line too long for any value is refused with its number before the rest
// of the file is read.
TEST_F(VelquinCli, SettingsAreReadOnceAndAHugeLineIsRefused) {
    ASSERT_EQ(Cli("settings set web_host db.example.org " + Config()).exitCode, 0);
    const std::filesystem::path ini = dir.path() / "cfg/settings.ini";
    // Changed a minute ago, so no later change can hide in its time stamp.
    std::filesystem::last_write_time(ini, std::filesystem::last_write_time(ini) -
                                              std::chrono::minutes(1));
    // Without IN_NONBLOCK the reading loop below would wait for further events after the last one;
    // with it, read fails and the loop ends.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The closing events are watched although they are not counted: inotify merges equal events
    // that follow each other unread, so two openings could otherwise appear as one. A close
    // between them keeps them apart.
    ASSERT_GE(::inotify_add_watch(watch, ini.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    const Result show = Cli("settings show " + Config());
    EXPECT_NE(show.out.find("web_host=db.example.org\n"), std::string::npos) << show.out;
    int opens = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            // Records differ in size: a fixed head and e->len bytes of name. The next one begins
            // after both, so advancing by the head alone would misread a record that has a name.
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            opens += (e->mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    ::close(watch);
    EXPECT_EQ(opens, 1);

    // The length is that of the whole line without its line break. "web_database=" takes 13
    // characters, so 65536 gives 65523 times x and is just accepted, while 65537 is one too many.
    // 50 << 20 is 50 MiB.
    const std::pair<size_t, int> cases[] = {{65536, 0}, {65537, 1}, {50 << 20, 1}};
    for (const auto& [length, exitCode] : cases) {
        velquin::test::WriteFile(ini, "[SOFTWARE\\Velquin]\r\nweb_host=h\r\nweb_database=" +
                                          std::string(length - 13, 'x') + "\r\nftp_user=u\r\n");
        const Result r = Cli("settings show " + Config());
        EXPECT_EQ(r.exitCode, exitCode) << length;
        if (exitCode) {
            EXPECT_EQ(r.out, "Fehler: Zeile 3 von " + ini.string() +
                                 " ist l\xC3\xA4nger als 64 KiB; die Datei wird nicht gelesen\n")
                << length;
        } else {
            // ftp_user stands after the long line, so seeing it shows that reading went on past
            // the limit case.
            EXPECT_NE(r.out.find("ftp_user=u\n"), std::string::npos) << length;
        }
    }
}

// The key that opens the passwords is read only from a regular file: in
// place of it a FIFO (which would wait for a writer for ever) or a folder is
// refused, and a key others may read is used with a note.
TEST_F(VelquinCli, TheKeyFileMustBeARegularFile) {
    ASSERT_EQ(Cli("settings set web_pass " + Config(), "geheim\n").exitCode, 0);
    const std::filesystem::path key = dir.path() / "cfg/secret.key";
    // Kept before the first case removes the file: the last case needs the same key again, or the
    // stored password could not be opened.
    const std::string bytes = ReadFile(key);
    struct Case {
        const char* name;
        std::function<void()> make;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"FIFO", [&] { ::mkfifo(key.c_str(), 0600); }, 1,
         "Die Schl\xC3\xBCsseldatei " + key.string() + " ist keine gew\xC3\xB6hnliche Datei"},
        {"folder", [&] { std::filesystem::create_directory(key); }, 1,
         "ist keine gew\xC3\xB6hnliche Datei"},
        {"open to others",
         [&] {
             velquin::test::WriteFile(key, bytes);
             ::chmod(key.c_str(), 0644);
         },
         0,
         "Hinweis: Die Schl\xC3\xBCsseldatei " + key.string() +
             " ist f\xC3\xBCr andere zug\xC3\xA4nglich (Rechte 0644); chmod 600 " + key.string()},
    };
    for (const Case& c : cases) {
        // remove_all clears a FIFO, a file and a folder alike, so each case begins with nothing at
        // the key's path.
        std::filesystem::remove_all(key);
        c.make();
        // A bound only against a hang: the run itself takes a moment.
        const auto r = velquin::test::RunShell("timeout 60 " + std::string(VELQUIN_CLI) +
                                               " settings show " + Config() + " 2>&1");
        // If the time runs out, timeout itself ends with 124, which matches none of the cases and
        // so shows up here.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.name << r.out;
        // Both sides are truth values: the masked password has to appear exactly when the key was
        // accepted, and a refusal must not be followed by settings.
        EXPECT_EQ(r.out.find("web_pass=********") != std::string::npos, c.exitCode == 0) << c.name;
    }
}

} // namespace
