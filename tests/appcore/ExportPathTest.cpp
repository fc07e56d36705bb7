#include "app/core/ExportPath.h"

#include "app/core/ConfigDir.h"
#include "app/core/ExportFormats.h"
#include "app/core/RunLog.h"
#include "export/engine/Tarvex2TXT.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

std::tm At(int year, int month, int day, int hour, int min, int sec) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

TEST(ExportPath, PlaceholdersAreFilledAndStatementNamesStayInTheirFolder) {
    const int xls = FindExportFormat("xls"), paradox = FindExportFormat("paradox");
    const std::tm time = At(2026, 3, 2, 6, 5, 9);
    struct Case {
        const char* pattern;
        const char* statement;
        int format;
        const char* expected;
    } cases[] = {
        {"out/{statement}_{date}_{time}.{ext}", "Umsatz je Kunde", xls,
         "out/Umsatz je Kunde_2026-03-02_060509.XLS"},
        {"/srv/{format}/{date}/{statement}", "Kunden", paradox, "/srv/paradox/2026-03-02/Kunden"},
        // The extension the Paradox engine gives the table's file.
        {"x/{statement}.{ext}", "Umsatz je Monat", paradox, "x/Umsatz je Monat.DB"},
        {"{statement}.{ext}", "Ums\xE4tze", xls, "Ums\xC3\xA4tze.XLS"}, // the file system's UTF-8
        {"no placeholders.txt", "x", xls, "no placeholders.txt"},
        {"{unclosed", "x", xls, "{unclosed"},
        // Names never reach another folder: no separators, no leading dots.
        {"out/{statement}/x", "../../etc/passwd", xls, "out/______etc_passwd/x"},
        {"out/{statement}/x", "..", xls, "out/__/x"},
        {"out/{statement}.{ext}", ".versteckt", xls, "out/_versteckt.XLS"},
        {"out/{statement}", "a\\b\tc", xls, "out/a_b_c"},
        {"out/{statement}", "", xls, "out/_"},
        {"out/{statement}", "1.5 Mio.", xls, "out/1.5 Mio."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandExportPath(c.pattern, {c.statement, c.format, time}), c.expected)
            << c.pattern << " / " << c.statement;
    EXPECT_THROW(ExpandExportPath("out/{datum}.xls", {"x", xls, time}), Error);
}

TEST(ExportPath, MissingFoldersAreMadeAndTheExportLandsThere) {
    TempDir dir;
    test::GridTable t;
    test::FillResultTable(t.Table, 2, {{"1", "K\xE4the"}, {"2", "Ott"}});
    TTarvexToText text;
    text.SetDBGrid(&t.Grid);
    text.Options.Exclude(soShowMessage);
    UseExportFile(text, dir / "a/b/c/Export.TXT");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b/c"));
    text.Execute();
    EXPECT_EQ(text.ExportState, xsDone);
    EXPECT_EQ(ReadFile(dir.path() / "a/b/c/Export.TXT"), "1\tK\xE4the\r\n2\tOtt\r\n");

    // A file where a folder should be is refused with the folder's name.
    test::WriteFile(dir.path() / "f", "");
    try {
        UseExportFile(text, dir / "f/g/Export.TXT");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Ordner " + (dir / "f/g") + " kann nicht angelegt"),
                  std::string::npos)
            << e.what();
    }
}

// A run of a statement with parameters adds their values as a seventh field.
TEST(RunLog, EachRunAddsOneLineOfItsFields) {
    TempDir dir;
    SetConfigDirectory(dir.path() / "config");
    EXPECT_TRUE(ReadRunLog().empty());
    AppendRunLog({At(2026, 12, 14, 6, 0, 3), "Umsatz je Kunde", "xls", 120,
                  "/srv/Umsatz je Kunde.XLS", "OK", ""});
    AppendRunLog({At(2026, 12, 15, 6, 0, 0), "Zwei\tZeilen\r\nName", "pdf", 0, "export/Export.PDF",
                  "Fehler: Anmeldung abgelehnt", "ort=a\tb; letzter_lauf=2026-12-14 06:00:01"});
    EXPECT_EQ(ReadRunLog(), (std::vector<std::string>{
                                "2026-12-14 06:00:03\tUmsatz je Kunde\txls\t120\t"
                                "/srv/Umsatz je Kunde.XLS\tOK",
                                "2026-12-15 06:00:00\tZwei Zeilen  Name\tpdf\t0\t"
                                "export/Export.PDF\tFehler: Anmeldung abgelehnt\t"
                                "ort=a b; letzter_lauf=2026-12-14 06:00:01"}));
    struct stat st {};
    ASSERT_EQ(::stat(RunLogFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SetConfigDirectory({});
}

} // namespace
