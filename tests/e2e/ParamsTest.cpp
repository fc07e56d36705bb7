// Statements with parameters, run by velquin-cli against the shop stack: the
// values bound by the gateway, and the mark of the last successful run.

#include "CliOnStack.h"
#include "app/core/ConfigDir.h"
#include "app/core/Statements.h"
#include "platform/CodePage.h"
#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::StackValue;
using velquin::test::TempDir;

namespace {

namespace fs = std::filesystem;

class Params : public test::CliOnStack {
protected:
    // What the database's own client prints for a statement, as root.
    static std::string Client(const std::string& sql) {
        return test::DatabaseClient("shop -e \"" + sql + "\"");
    }

    std::string Exported() const {
        return StringReplaceAll(ReadFile(work.path() / "export/Export.TXT"), "\r\n", "\n");
    }
};

TEST_F(Params, ValuesAreBoundNeverSplicedAndCheckedBeforeAnythingIsSent) {
    ASSERT_EQ(Cli("statements add Kunden").exitCode, 0);
    ASSERT_EQ(Cli("statements set Kunden --select 'kundennr' --from 'kunden WHERE ort = :ort AND "
                  "kundennr <= :bis ORDER BY 1' --param bis:ganzzahl=40")
                  .exitCode,
              0);
    const std::string cologne = Client("SELECT kundennr FROM kunden WHERE ort = 'Köln' AND "
                                       "kundennr <= 40 ORDER BY 1");
    ASSERT_FALSE(cologne.empty());
    auto r = Cli("run --statement Kunden --format txt --quiet --param ort=Köln");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Exported(), cologne);

    for (const char* hostile : {"x' OR '1'='1", "Köln' OR '1'='1", "\\' OR 1=1 -- "}) {
        r = Cli(std::string("run --statement Kunden --format txt --quiet --param \"ort=") +
                hostile + "\"");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(Exported(), "") << hostile;
    }

    // Refused before the server is asked: the export of the last run stays.
    fs::remove(work.path() / "export/Export.TXT");
    const std::pair<std::string, std::string> refused[] = {
        {"", "Der Parameter :ort hat keinen Wert und keine Vorgabe (--param ort=WERT)\n"},
        {"--param ort=Köln --param bis=40,5",
         "Der Wert \"40,5\" passt nicht zum Parameter :bis (ganzzahl): erwartet eine ganze Zahl "
         "wie 42 oder -7\n"},
        {"--param ort=Köln --param plz=1", "Das Statement hat keinen Parameter :plz\n"},
        {"--param ort=Köln --seit gestern",
         "--seit braucht ein Statement mit dem Parameter :letzter_lauf\n"},
    };
    for (const auto& [args, message] : refused) {
        r = Cli("run --statement Kunden --format txt " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_TRUE(r.out.ends_with(message)) << r.out;
        EXPECT_EQ(r.out.find("Lese mySQL"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(work.path() / "export/Export.TXT"));

    r = Cli("statements show Kunden");
    EXPECT_EQ(r.out, "0=Kunden\nSELECT kundennr\n"
                     "FROM kunden WHERE ort = :ort AND kundennr <= :bis ORDER BY 1\n"
                     "Parameter :ort (text), ohne Vorgabe\n"
                     "Parameter :bis (ganzzahl), Vorgabe 40\n");
    const std::string log = Cli("log").out;
    EXPECT_NE(log.find("\tOK\tort=Köln; bis=40\n"), std::string::npos) << log;
}

// The mark of the last successful run: the first run takes every row, the
// next exactly those written since; a failed run leaves the mark, so the run
// after it still delivers the rows; --seit sends a past window again.
TEST_F(Params, SinceTheLastSuccessfulRunNoRowIsLost) {
    const std::string table = "velquin_seit_" + std::to_string(::getpid());
    Client("CREATE TABLE " + table + " (nr INT, angelegt DATETIME); INSERT INTO " + table +
           " VALUES (1, '2024-01-01 08:00:00'), (2, '2024-06-01 08:00:00'), "
           "(3, '2025-01-01 08:00:00')");
    ASSERT_EQ(Cli("statements add Neu").exitCode, 0);
    ASSERT_EQ(Cli("statements set Neu --select nr --from '" + table +
                  " WHERE angelegt >= :letzter_lauf ORDER BY nr' --param "
                  "letzter_lauf=1970-01-01")
                  .exitCode,
              0);
    const auto mark = [&] {
        std::smatch m;
        const std::string shown = Cli("statements show Neu").out;
        static const std::regex form("Letzter Lauf (\\S+ \\S+)\n");
        return std::regex_search(shown, m, form) ? m[1].str() : std::string("(keine)");
    };
    const auto run = [&] { return Cli("run --statement Neu --format txt --quiet"); };

    auto r = run();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Exported(), "1\n2\n3\n");
    const std::string first = mark();
    ASSERT_TRUE(std::regex_match(first, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << first;

    // A row written at the mark's second; the next run's mark lies after it.
    Client("INSERT INTO " + table + " VALUES (4, '" + first + "')");
    while (Client("SELECT NOW() > '" + first + "'") != "1\n") {}
    r = run();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Exported(), "4\n");
    const std::string second = mark();
    EXPECT_GT(second, first);

    // A run whose export cannot be written (a folder where the file goes:
    // refused even to root) fails after the server was asked.
    Client("INSERT INTO " + table + " VALUES (5, NOW())");
    const fs::path file = work.path() / "export/Export.TXT";
    fs::remove(file);
    fs::create_directory(file);
    r = run();
    fs::remove(file);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("Export.TXT"), std::string::npos) << r.out;
    EXPECT_EQ(mark(), second);

    r = run();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Exported(), "5\n");
    const std::string third = mark();

    // A past window again, the mark untouched; the log names what was sent.
    r = Cli("run --statement Neu --format txt --quiet --since 2024-05-01");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Exported(), "2\n3\n4\n5\n");
    EXPECT_EQ(mark(), third);
    const std::string log = Cli("log").out;
    EXPECT_NE(log.find("\tOK\tletzter_lauf=1970-01-01 00:00:00\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tOK\tletzter_lauf=" + second + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tOK\tletzter_lauf=2024-05-01 00:00:00\n"), std::string::npos) << log;

    // A schedule keeps a mark of its own.
    r = Cli("run --statement Neu --format txt --quiet --schedule nacht");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Exported(), "1\n2\n3\n4\n5\n");
    EXPECT_NE(Cli("statements show Neu").out.find("Letzter Lauf (Zeitplan nacht) "),
              std::string::npos);
    EXPECT_EQ(mark(), third);
    Client("DROP TABLE " + table);
}

} // namespace
