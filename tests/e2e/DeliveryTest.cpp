// Unattended runs: the export file placed by a pattern, delivered by SMTP to a
// real server on loopback (aiosmtpd, with its own certificate), and the run log.

#include "CliOnStack.h"
#include "SmtpServer.h"
#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "app/core/SmtpMail.h"
#include "app/core/Statements.h"
#include "export/engine/Tarvex2TXT.h"
#include "platform/Error.h"
#include "support/Readme.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::kCustomers;
using velquin::test::StackValue;
using velquin::test::SmtpServer;
using velquin::test::TempDir;

namespace {

namespace fs = std::filesystem;

// Counts line feeds, so a last line without one is not counted. Serves for exports, where a line
// is a row, and for the run log, where a line is a run.
int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// velquin-cli runs in a fresh folder with the stack's settings and an SMTP login.
class Delivery : public test::CliOnStack {
protected:
    // SetUp calls this while the test's own configuration is the current one, so the statement is
    // saved there and not in the default folder.
    void AddToConfig() override {
        TStatementFile statements;
        statements.Save(statements.Add("Kunden bis 25"), kCustomers);
    }
    // SetUp has already switched back to the default configuration, so this selects the test's
    // folder again for the writes and then resets it. A later call overwrites the earlier values,
    // which lets a loop point the same configuration at one server after another. An empty `ca`
    // names no certificate to trust.
    void UseSmtp(const std::string& server, const std::string& password, const std::string& ca) {
        SetConfigDirectory(config.path());
        WriteSetting(SettingsKey, "smtp_server", server);
        WriteSetting(SettingsKey, "smtp_user", test::kSmtpUser);
        WriteSetting(SettingsKey, "smtp_pass", password);
        WriteSetting(SettingsKey, "smtp_from", "Velquin <velquin@shop.example>");
        WriteSetting(SettingsKey, "smtp_ca_file", ca);
        SetConfigDirectory({});
    }

    // Handed to every server a test starts. As a member it outlives the servers, which are locals
    // of the tests.
    TempDir certs;
};

TEST_F(Delivery, TheExportArrivesAsAttachmentAndTheRunIsLogged) {
    struct Case {
        const char* mode;
        const char* scheme;
        int port; // 0: any free one
        const char* subjectOption;
        const char* subject;
        const char* quiet;
        const char* said; // the output's end
    } cases[] = {
        {"starttls", "", 0, "", "Velquin-Export: Kunden bis 25", " --quiet", ""},
        {"smtps", "smtps://", 0, " --mail-subject 'Umsätze KW 51'", "Umsätze KW 51", "",
         "\nMail an buchhaltung@example.org, chef@example.org gesendet\n"},
        // Port 465 speaks TLS from the first byte without being told.
        {"smtps", "", 465, "", "Velquin-Export: Kunden bis 25", " --quiet", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.port));
        SmtpServer smtp(certs.path(), c.mode, c.port);
        ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start (port 465 takes root)";
        UseSmtp(std::string(c.scheme) + "127.0.0.1:" + std::to_string(smtp.Port),
                "Geh\x80im", smtp.Cert);
        // The pattern tests two things at once: folders that do not exist yet, one of them named
        // after the statement with its spaces, and a file name made of format, date and extension.
        const test::ShellResult r = Cli("run --statement 'Kunden bis 25' --format txt --mail-to "
                             "'buchhaltung@example.org, chef@example.org' --output "
                             "'Berichte/{statement}/{format}-{date}.{ext}'" +
                             std::string(c.subjectOption) + c.quiet);
        ASSERT_EQ(r.exitCode, 0) << r.out;

        // The folders were made; the file's name carries the run's date.
        std::vector<fs::path> files;
        const fs::path folder = "Berichte/Kunden bis 25";
        for (const auto& e : fs::directory_iterator(work.path() / folder))
            files.push_back(folder / e.path().filename());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files[0].filename().string();
        // {format} gives the lower-case name used on the command line, {ext} the upper-case
        // extension, hence txt at the front and TXT at the end.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(txt-\d{4}-\d\d-\d\d\.TXT)"))) << name;
        const std::string exported = ReadFile(work.path() / files[0]);
        EXPECT_EQ(CountLines(exported), 25);
        // Quiet, nothing is said on success; else the mail's last.
        EXPECT_TRUE(r.out.ends_with(c.said)) << r.out;
        // An empty `said` matches the end of any output, so the quiet cases need this exact
        // comparison to prove that nothing was printed.
        if (*c.quiet) {
            EXPECT_EQ(r.out, "");
        }

        // One mail to both, its attachment byte for byte the export.
        EXPECT_EQ(ReadFile(smtp.Mails / ("1.att." + name)), exported);
        // Two recipients share one message; a mail for each of them would have left a second file.
        EXPECT_FALSE(fs::exists(smtp.Mails / "2.eml"));
        const std::string mail = ReadFile(smtp.Mails / "1.txt");
        EXPECT_TRUE(mail.starts_with("FROM velquin@shop.example\n"
                                     "TO buchhaltung@example.org chef@example.org\n"
                                     "SUBJECT " +
                                     std::string(c.subject) + "\n"))
            << mail;
        for (const char* text : {"\"Kunden bis 25\"", "im Format Text (.txt): 25 Datensätze",
                                 "erstellt am "})
            EXPECT_NE(mail.find(text), std::string::npos) << text << " in\n" << mail;
        // The login never stands in the settings in the clear.
        EXPECT_EQ(ReadFile(config.path() / "settings.ini").find("Geh"), std::string::npos);

        // A log line holds time, statement, format, row count, file and outcome, separated by
        // tabs. The cases share one configuration and the log grows with them, so the pattern is
        // tied to the end of the output, where the newest line stands.
        const test::ShellResult log = Cli("log");
        EXPECT_TRUE(std::regex_search(
            log.out, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tKunden bis 25\ttxt\t25\t)" +
                                files[0].string() + "\tOK\n$")))
            << log.out;
        // The first and third case write to the same path, and the next round expects exactly one
        // file in its folder.
        fs::remove_all(work.path() / "Berichte");
    }
}

// The README's run examples as they stand, typed by a user whose Velquin is
// set up for the shop: the statements they name defined, mail by SMTP.
TEST_F(Delivery, TheReadmesRunExamplesWork) {
    // The commands are read from the README itself, so a changed example is tested as it is
    // printed there.
    const std::vector<std::string> runs = test::ReadmeCommands("velquin-cli run ");
    // Without a lower bound, a README in which no command is found would let the loop below pass
    // without running anything.
    ASSERT_GE(runs.size(), 3u);
    SetConfigDirectory(config.path());
    TStatementFile statements;
    for (const char* name : {"Kunden", "Umsatz"})
        statements.Save(statements.Add(name), kCustomers);
    // The statements of the parameter examples.
    statements.Save(statements.Add("Bestellungen"),
                    {"bestellnr", "bestellungen WHERE datum >= :von AND datum < :bis"});
    // Add returns the key that Save and SaveParams both take, which ties the parameter
    // letzter_lauf to the statement whose text uses it.
    const std::string news = statements.Add("Neue-Bestellungen");
    statements.Save(news, {"bestellnr", "bestellungen WHERE datum >= :letzter_lauf"});
    statements.SaveParams(news, {{"letzter_lauf", TParamKind::Timestamp, "1970-01-01"}});
    SetConfigDirectory({});
    SmtpServer smtp(certs.path(), "starttls");
    ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start";
    UseSmtp("127.0.0.1:" + std::to_string(smtp.Port), "Geh\x80im", smtp.Cert);
    // The examples call velquin-cli by its bare name, so the folder of the built program goes to
    // the front of PATH.
    const std::string bin = fs::path(VELQUIN_CLI).parent_path().string();
    for (const std::string& run : runs) {
        // Run from a script file, the example keeps its own quotes; placed inside the command
        // string below, they would need escaping.
        test::WriteFile(work.path() / "example.sh", run + "\n");
        // VELQUIN_HOME stands in for the --config option that Cli passes. The folder names are in
        // single quotes, while "$PATH" is in double quotes so that the shell still expands it.
        const test::ShellResult r =
            test::RunShell("cd '" + work.path().string() + "' && VELQUIN_HOME='" +
                           config.path().string() + "' PATH='" + bin +
                           "':\"$PATH\" sh example.sh 2>&1");
        EXPECT_EQ(r.exitCode, 0) << run << "\n" << r.out;
    }
    // From here on the test looks at what the examples left behind together: the export under its
    // default name, one dated report in berichte, and the first mail.
    EXPECT_TRUE(ReadFile(work.path() / "export/Export.XLS").starts_with("\x09\x04"))
        << "no BIFF file";
    std::vector<std::string> reports;
    for (const auto& e : fs::directory_iterator(work.path() / "berichte"))
        reports.push_back(e.path().filename().string());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(reports[0], std::regex(R"(Umsatz-\d{4}-\d\d-\d\d\.XLS)")))
        << reports[0];
    EXPECT_TRUE(ReadFile(smtp.Mails / "1.txt")
                    .starts_with("FROM velquin@shop.example\n"
                                 "TO buchhaltung@example.org chef@example.org\n"));
}

// The export is written before the mail is tried. A refused mail therefore makes the exit code 1
// but leaves the file with its 25 rows, and the log line names both the file and the reason. The
// three cases fail at the login, at the certificate check and at the missing STARTTLS offer.
TEST_F(Delivery, ARefusedMailEndsTheRunWithItsReasonAndTheFileStays) {
    struct Case {
        const char* mode;
        const char* password;
        bool trustCert;
        const char* reason;
    } cases[] = {
        {"starttls", "falsch", true,
         "Anmeldung am SMTP-Server abgelehnt (535 5.7.8 Authentication credentials invalid)"},
        {"starttls", "Geh\x80im", false, "Das Zertifikat des SMTP-Servers ist nicht vertrauensw"},
        {"plain", "Geh\x80im", true,
         "Der SMTP-Server bietet keine verschlüsselte Verbindung (STARTTLS) an"},
    };
    // Counts the log lines expected so far: every case adds one, although its mail fails.
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SmtpServer smtp(certs.path(), c.mode);
        ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start";
        UseSmtp("127.0.0.1:" + std::to_string(smtp.Port), c.password,
                c.trustCert ? smtp.Cert : "");
        // Removes the file of the case before, so that the one checked below can only come from
        // this run.
        fs::remove(work.path() / "export/Export.TXT");
        const test::ShellResult r =
            Cli("run --statement 'Kunden bis 25' --format txt --quiet --mail-to a@example.org");
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // Quiet, the error alone.
        EXPECT_TRUE(r.out.starts_with("Fehler: E-Mail nicht gesendet: " + std::string(c.reason)))
            << r.out;
        // The message must not repeat the password. This bites in the first case, where the
        // password is "falsch".
        EXPECT_EQ(r.out.find("falsch"), std::string::npos) << r.out;
        EXPECT_EQ(CountLines(ReadFile(work.path() / "export/Export.TXT")), 25);
        EXPECT_TRUE(fs::is_empty(smtp.Mails));
        const test::ShellResult log = Cli("log");
        EXPECT_EQ(CountLines(log.out), ++runs);
        EXPECT_NE(log.out.find("\ttxt\t25\texport/Export.TXT\tFehler: E-Mail nicht gesendet: " +
                               std::string(c.reason)),
                  std::string::npos)
            << log.out;
    }
}

// The export components' e-mail action: with the SMTP port in place the mail
// goes out at once, no mail program and no window.
TEST(SmtpMailPort, TheEMailActionAfterExportSendsTheFileBySmtp) {
    TempDir dir;
    SmtpServer smtp(dir.path(), "starttls");
    ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start";
    // Records the mails handed to a mail program and the message boxes shown, so the test can tell
    // that the first did not happen and read the text of the second.
    test::FakeDesktop desktop;
    test::GridTable t;
    test::FillResultTable(t.Table, 2, {{"1", "K\xE4the"}, {"2", "Ott"}});
    TTarvexToText text;
    text.SetDBGrid(&t.Grid);
    text.FileName = dir / "Export.TXT";
    text.ActionAfterExport = aeEMail;
    text.SendTo.EMailRecipient = "buchhaltung@example.org";
    text.SendTo.EMailBody = "Die Liste.";

    // The accepted password comes first: its mail gets number 1, and the refused attempt must not
    // create a number 2.
    for (const std::string password : {"Geh\x80im", "falsch"}) {
        auto port = std::make_shared<TSmtpMail>(
            TSmtpSettings{"127.0.0.1:" + std::to_string(smtp.Port), test::kSmtpUser, password,
                          "velquin@shop.example", smtp.Cert});
        // SetMail swaps a port shared by the whole process and returns the one before. It is put
        // back right after Execute, so later tests do not send through this server.
        auto previous = SetMail(port);
        text.Execute();
        SetMail(previous);
        // Holds for both passwords: a mail that fails does not turn the finished export into a
        // failed one.
        EXPECT_EQ(text.ExportState, xsDone);
        EXPECT_TRUE(desktop.Mails().empty()); // no mail program was asked
    }
    EXPECT_EQ(ReadFile(smtp.Mails / "1.att.Export.TXT"), "1\tK\xE4the\r\n2\tOtt\r\n");
    // The test sets no subject, so the component's own default appears here.
    EXPECT_EQ(ReadFile(smtp.Mails / "1.txt"), "FROM velquin@shop.example\n"
                                              "TO buchhaltung@example.org\n"
                                              "SUBJECT Tarvex 4.30\n"
                                              "Die Liste.");
    EXPECT_FALSE(fs::exists(smtp.Mails / "2.eml"));
    // The refused login: the component's mail error box with libcurl's number.
    ASSERT_FALSE(desktop.Boxes().empty());
    // 67 is libcurl's code for a denied login; the box puts it before the component's fixed text.
    EXPECT_EQ(desktop.Boxes().back().text, "67 Error sending mail");
}

// What goes into the header and the envelope: a line break would add header
// lines (a hidden Bcc:) or recipients, so such a message is refused before
// the server hears of it, and so is an address that is not local@domain. A
// proper message arrives with exactly its own header lines and recipients.
TEST(SmtpHeaders, NoLineBreakOrForeignAddressReachesTheServer) {
    TempDir dir;
    SmtpServer smtp(dir.path(), "starttls");
    ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start";
    const TSmtpSettings settings{"127.0.0.1:" + std::to_string(smtp.Port), test::kSmtpUser, "Geh\x80im",
                                 "Velquin <velquin@shop.example>", smtp.Cert};
    // The base for all cases. Each one changes the sender, the recipients or the subject and
    // leaves the other two valid, so a refusal can only come from the changed part.
    const TSmtpMessage proper{{"a@example.org"}, "Export", "Text\r\n", {}};
    struct Case {
        const char* name;
        std::string from;
        std::vector<std::string> to;
        std::string subject;
        // A part of the error text in Windows-1252, as the exception carries it, so ä is the byte
        // E4. The command line prints UTF-8, which is why the same word is spelled C3 A4 in the
        // test of the mail options.
        const char* said;
    };
    const std::string from = settings.From;
    // The subject with the NUL is built with its length, 6 + 1 + 3 = 10; made from the bare
    // literal, the string would end at "Export" and be a valid subject.
    const Case cases[] = {
        {"Bcc in the subject", from, proper.To, "Export\r\nBcc: b@example.org",
         "Der Betreff enth\xE4lt einen Zeilenumbruch"},
        {"LF in the subject", from, proper.To, "Export\nX-Extra: 1", "Der Betreff enth"},
        {"NUL in the subject", from, proper.To, std::string("Export\0Bcc", 10), "Der Betreff enth"},
        {"recipient",
         from,
         {"a@example.org>\r\nRCPT TO:<b@example.org"},
         proper.Subject,
         "Der Empf\xE4nger enth\xE4lt einen Zeilenumbruch"},
        {"sender", "v@shop.example\r\nBcc: b@example.org", proper.To, proper.Subject,
         "Der Absender (smtp_from) enth\xE4lt einen Zeilenumbruch"},
        {"no domain",
         from,
         {"buchhaltung"},
         proper.Subject,
         "Der Empf\xE4nger \"buchhaltung\" ist keine E-Mail-Adresse (Form: name@domain)"},
        {"two addresses",
         from,
         {"a@example.org b@example.org"},
         proper.Subject,
         "ist keine E-Mail"},
        {"after the brackets",
         from,
         {"A <a@example.org> b@example.org"},
         proper.Subject,
         "ist keine E-Mail"},
        {"empty label", from, {"a@example..org"}, proper.Subject, "ist keine E-Mail"},
        {"sender without domain", "Velquin <velquin@>", proper.To, proper.Subject,
         "Der Absender (smtp_from) \"Velquin <velquin@>\" ist keine E-Mail-Adresse"},
    };
    for (const Case& c : cases) {
        TSmtpSettings s = settings;
        s.From = c.from;
        TSmtpMessage m = proper;
        m.To = c.to;
        m.Subject = c.subject;
        // A refusal arrives as an Error. If the call returns instead, ADD_FAILURE reports the case
        // by name and the loop goes on with the next.
        try {
            SendSmtpMail(s, m);
            ADD_FAILURE() << c.name << ": sent";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // Checked before the proper message goes out, since that one fills the folder.
    EXPECT_TRUE(fs::is_empty(smtp.Mails));

    TSmtpMessage m = proper;
    // The second address is split into two literals because a hex escape takes every hex digit
    // that follows: the c of "cher" would otherwise join FC. It also covers a plus sign and a
    // non-ASCII domain, the third a domain given as an address in brackets.
    m.To = {"Buchhaltung <buchhaltung@example.org>",
            "k.mueller+kw51@b\xFC"
            "cher.example",
            "chef@[127.0.0.1]"};
    m.Subject = "Ums\xE4tze 50% \"KW\"; <a@b>";
    SendSmtpMail(settings, m);
    // The envelope has the bare addresses without the display name, and the Windows-1252 bytes
    // arrive as UTF-8: FC becomes C3 BC and E4 becomes C3 A4.
    EXPECT_TRUE(ReadFile(smtp.Mails / "1.txt")
                    .starts_with("FROM velquin@shop.example\n"
                                 "TO buchhaltung@example.org k.mueller+kw51@b\xC3\xBC"
                                 "cher.example "
                                 "chef@[127.0.0.1]\n"
                                 "SUBJECT Ums\xC3\xA4tze 50% \"KW\"; <a@b>\n"))
        << ReadFile(smtp.Mails / "1.txt");
    // Each header line once, none added.
    std::vector<std::string> names;
    const std::string eml = ReadFile(smtp.Mails / "1.eml");
    // Walks the header line by line and stops at the empty line before the body, where `end`
    // equals `at`. Lines that begin with a space or tab continue the one before and are skipped;
    // from the others the part before the colon is kept.
    for (size_t at = 0, end; (end = eml.find("\r\n", at)) != std::string::npos && end > at;
         at = end + 2)
        if (eml[at] != ' ' && eml[at] != '\t')
            names.push_back(eml.substr(at, eml.find(':', at) - at));
    // The whole list is compared, order included, so a smuggled or doubled header line would show
    // as an extra name.
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Mime-Version", "Date", "From", "To",
                                               "Subject"}));
}

// The command line refuses such values before the run begins: no export,
// no mail, no run log line.
TEST_F(Delivery, MailOptionsWithLineBreaksAreRefusedBeforeTheRun) {
    // No SMTP server is started in this test; the options have to be refused before one is needed.
    UseSmtp("127.0.0.1:1", "Geh\x80im", "");
    // The CR LF are real characters inside the shell's single quotes, so they reach the program as
    // part of one argument.
    const std::pair<const char*, const char*> cases[] = {
        {"--mail-to 'a@example.org\r\nRCPT TO:<b@example.org>'",
         "--mail-to enth\xC3\xA4lt einen Zeilenumbruch oder ein NUL-Zeichen"},
        {"--mail-to 'a@example.org, chef'", "--mail-to \"chef\" ist keine E-Mail-Adresse"},
        {"--mail-to a@example.org --mail-subject 'KW 51\r\nBcc: b@example.org'",
         "--mail-subject enth\xC3\xA4lt einen Zeilenumbruch"},
    };
    for (const auto& [options, said] : cases) {
        const test::ShellResult r =
            Cli(std::string("run --statement 'Kunden bis 25' --format txt --quiet ") + options);
        // Exit code 2 marks refused options, unlike the 1 of a run that began and then failed.
        EXPECT_EQ(r.exitCode, 2) << options << r.out;
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::is_empty(work.path() / "export"));
    // The configuration is new for each test, so an empty log means that none of these calls was
    // recorded as a run.
    EXPECT_EQ(Cli("log").out, "");
}

} // namespace
