// Every written file read back with an independent reader of its format.
#include "DocumentSupport.h"
#include "export/formats/Tarvex2XML.h"
#include "platform/CodePage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace velquin;
using namespace velquin::test;

namespace {

// Shop-like values with the characters each format has to take care of.
const Rows kValues = {
    {"4711",
     "M\xFC"
     "ller & S\xF6hne",
     "a<b>\"c\" 'd'",
     "x|y \xB0"
     "C \xB1 \xB6 \x99 \xA9"},
    {"",
     "Stra\xDF"
     "e 7",
     "l1\r\nl2", "{br\\ace}"},
    {"a(b)\\c", " lead", "trail ", "Meier_GmbH;=x"},
    {"0815", "<tag>", "tab\there", "Z\xFCrich\nLand"},
};

// The script's error output is merged into the returned text, so a failed status can be reported
// with its traceback. The script path is quoted here, but args goes to the shell as it is, so
// callers quote each path themselves.
std::string Python(const std::string& script, const std::string& args, int& status) {
    std::string out;
    status = RunCommand(
        "/usr/bin/python3 " + ShellQuote(ReadbackScript(script)) + " " + args + " 2>&1", &out);
    return out;
}

// A newline at the end adds no empty last line, while empty lines in between are kept: "a\n\nb\n"
// gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Rows are compared as text with what the dump scripts print, so the blank after each comma
// matters: F1 and F2 give ["F1", "F2"].
std::string JsonRow(const std::vector<std::string>& cells) {
    std::string row = "[";
    for (std::size_t i = 0; i < cells.size(); ++i)
        row += (i ? ", " : "") + JsonQuote(cells[i]);
    return row + "]";
}

TEST(DocsReadback, HtmlTableHoldsEveryValueAndRendersInChromium) {
    if (!RequireProgram("chromium")) return;
    const auto buildDir = std::filesystem::current_path();
    AppRun app(4, kValues);
    app.Run("html");
    int status;
    const std::string out = Python("html_table_dump.py", ShellQuote(app.Path("html")), status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> expected = {"# table 1", JsonRow({"F1", "F2", "F3", "F4"})};
    for (const auto& record : kValues) {
        std::vector<std::string> cells;
        // Taken by value because the line breaks are rewritten in the copy. "l1\r\nl2" is expected
        // as "l1\n\nl2", two breaks, since CR and LF are each turned into one.
        for (std::string v : record) {
            // Every CR and every LF is a line break of its own; empty is a no-break space.
            for (char& c : v)
                if (c == '\r') c = '\n';
            cells.push_back(v.empty() ? "\xA0" : v);
        }
        expected.push_back(JsonRow(cells));
    }
    EXPECT_EQ(SplitLines(out), expected);

    const std::string png = (buildDir / "html_export.png").string();
    // A picture left by an earlier run would satisfy the check for existence below, so it is
    // removed before Chromium starts.
    std::filesystem::remove(png);
    // With a profile directory of its own, Chromium does not depend on the settings or the lock of
    // another instance.
    TempDir profile;
    std::string log;
    const int rc =
        RunCommand("chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                   "--disable-background-networking --disable-component-update --disable-sync "
                   "--user-data-dir=" +
                       ShellQuote(profile.path().string()) +
                       " --window-size=1024,480 --screenshot=" + ShellQuote(png) + " " +
                       ShellQuote("file://" + app.Path("html")) + " 2>&1",
                   &log);
    EXPECT_EQ(rc, 0) << log;
    ASSERT_TRUE(std::filesystem::exists(png)) << log;
    // A PNG file starts with the byte 0x89 followed by these three letters, hence the substring
    // from index 1.
    EXPECT_EQ(ReadFile(png).substr(1, 3), "PNG");
}

// The values an XML parser gives back, in document order, for the field
// attributes or elements F1..F4 of the data rows.
std::vector<std::string> XmlValues(const std::string& dump) {
    std::vector<std::string> values;
    for (const auto& line : SplitLines(dump)) {
        const auto tab = line.find('\t');
        // A dump line is a path, a tab and a value. Lines with /FIELD are dropped before the test
        // for F names, which parts of their paths could otherwise pass. The search covers the
        // whole line, so a test value must not contain /FIELD itself.
        if (tab == std::string::npos || line.find("/FIELD") != std::string::npos) continue;
        const std::string path = line.substr(0, tab);
        // Accepts both shapes a field can take: an attribute whose name starts with F, or an
        // element starting with F below an indexed parent. The values are kept in the quoted form
        // the dump prints.
        if (path.find("/@F") != std::string::npos || path.find("]/F") != std::string::npos)
            values.push_back(line.substr(tab + 1));
    }
    return values;
}

// The values lxml reads from an XML file that xmllint finds well-formed.
std::vector<std::string> XmlReadBack(const std::string& file) {
    // The checks are EXPECT because ASSERT can only be used in functions that return void. After a
    // failure the function goes on and returns whatever the dump yields.
    std::string lint;
    EXPECT_EQ(RunCommand("xmllint --noout " + ShellQuote(file) + " 2>&1", &lint), 0) << lint;
    int status;
    const std::string dump = Python("xml_dump.py", ShellQuote(file), status);
    EXPECT_EQ(status, 0) << dump;
    return XmlValues(dump);
}

TEST(DocsReadback, XmlIsWellFormedInEveryLayoutAndGivesTheValuesBack) {
    if (!RequireProgram("xmllint")) return;
    AppRun app(4, kValues);
    // Format and GenerateXSL are set through the derived type. The cast is to a reference, so a
    // component of another type throws std::bad_cast instead of giving a null pointer.
    auto& xml = dynamic_cast<TTarvexToXML&>(app.components["xml"]);
    struct Case {
        TTarvexXMLFormat format;
        bool extras; // METADATA, style sheet and a header line
    };
    for (const Case c : {Case{xmlIE, false}, Case{xmlIE, true}, Case{xmlIECompact, true},
                         Case{xmlClientDataset, true}, Case{xmlElement, true}}) {
        // One component serves all five rounds, so every setting is assigned anew each time.
        // Without the Clear, the header lines would pile up from round to round and also reach the
        // client dataset case, which is meant to have none.
        xml.Format = c.format;
        xml.AddTitle = c.extras;
        xml.GenerateXSL = c.extras;
        xml.Header.Clear();
        if (c.extras && c.format != xmlClientDataset) xml.Header.Add("Report");
        app.Run("xml");
        std::string lint;
        std::string files = ShellQuote(app.Path("xml"));
        // The style sheet is checked for well-formedness together with the data file, but only in
        // the rounds that ask for one.
        if (c.extras) files += " " + ShellQuote(app.dir / "export/Export.xsl");
        EXPECT_EQ(RunCommand("xmllint --noout " + files + " 2>&1", &lint), 0) << lint;
        int status;
        const std::string dump = Python("xml_dump.py", ShellQuote(app.Path("xml")), status);
        ASSERT_EQ(status, 0) << dump;
        std::vector<std::string> expected;
        // Builds one flat list in record order, 15 of the 16 values, as the single empty one is
        // not expected in the dump. In the element layout the quotes are part of the content, so
        // 4711 is expected as "4711" with its quotes, which JsonQuote then escapes.
        for (const auto& record : kValues)
            for (const auto& v : record)
                if (!v.empty())
                    expected.push_back(JsonQuote(c.format == xmlElement ? "\"" + v + "\"" : v));
        EXPECT_EQ(XmlValues(dump), expected) << c.format << "\n" << dump;
    }
}

TEST(DocsReadback, HtmlKeepsTheBytesWindows1252LeavesUndefined) {
    // Windows-1252 assigns no character to 0x81 and 0x9D. Both must come back as the bytes they
    // were, neither dropped nor replaced.
    AppRun app(2, {{"x\x81y\x9D", "z"}});
    app.Run("html");
    int status;
    const std::string out = Python("html_table_dump.py", ShellQuote(app.Path("html")), status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(SplitLines(out), (std::vector<std::string>{"# table 1", JsonRow({"F1", "F2"}),
                                                         JsonRow({"x\x81y\x9D", "z"})}));
}

TEST(DocsReadback, XmlStaysWellFormedWithBytesItCannotHoldAsTheyAre) {
    if (!RequireProgram("xmllint")) return;
    // The literal is split after \x0B because the b that follows is a hex digit and would be read
    // as part of the escape. The expected text is written out as UTF-8 bytes, since U+FFFD has no
    // Windows-1252 byte that a source value could hold.
    AppRun app(2, {{"a\x0B"
                    "b",
                    "x\x81y\x9D"}});
    app.Run("xml");
    // The vertical tab as U+FFFD, the undefined bytes as U+0081 and U+009D.
    EXPECT_EQ(XmlReadBack(app.Path("xml")), (std::vector<std::string>{"\"a\xEF\xBF\xBD"
                                                                      "b\"",
                                                                      "\"x\xC2\x81y\xC2\x9D\""}));
}

TEST(DocsReadback, PdfPassesQpdfAndPdftotextFindsEveryValue) {
    if (!RequireProgram("qpdf")) return;
    if (!RequireProgram("pdftotext")) return;
    struct Case {
        const char* what;
        int rows;
        int fields;
        int width; // characters a column
        int pages;
    };
    // Values as long as `width`, so that the run widens the columns to it.
    const Case cases[] = {{"two pages", 41, 3, 15, 2},
                          {"eleven pages", 401, 2, 15, 11},
                          {"wide table", 3, 3, 30, 1},
                          {"no records", 0, 2, 15, 1}};
    // The page counts agree with 40 records a page: 41 leave one for page 2, and 401 leave one for
    // page 11. A table without records still has to give one page.
    for (const auto& c : cases) {
        Rows rows;
        for (int r = 0; r < c.rows; ++r) {
            rows.emplace_back();
            for (int f = 0; f < c.fields; ++f) {
                std::string v = fmt::format("r{}c{}", r, f);
                // Pads with dashes to one character less than the width: r0c0 becomes 14
                // characters at width 15 and 29 at width 30. The row and column at the front keep
                // every value distinct.
                v.resize(static_cast<std::size_t>(std::max<int>(c.width, 15)) - 1, '-');
                rows.back().push_back(v);
            }
        }
        // Parentheses and the backslash delimit and escape strings in PDF, and the umlaut lies
        // outside ASCII. The second column is used, so every case with records needs at least two
        // fields.
        if (c.rows > 0) rows[0][1] = "a(b)\\c M\xFCller";
        AppRun app(c.fields, rows);
        app.Run("pdf");
        const std::string pdf = ReadFile(app.Path("pdf"));
        // Sizes are in points, 72 to the inch: the wide table is expected on 17 by 11 inches, the
        // others on 8.5 by 11.
        EXPECT_NE(pdf.find(c.width > 15 ? "/MediaBox [0 0 1224 792]" : "/MediaBox [0 0 612 792]"),
                  std::string::npos)
            << c.what;
        std::string check;
        EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(app.Path("pdf")) + " 2>&1", &check), 0)
            << c.what << "\n"
            << check;
        std::string text;
        ASSERT_EQ(RunCommand("pdftotext " + ShellQuote(app.Path("pdf")) + " - 2>&1", &text), 0);
        // pdftotext ends each page with a form feed, so counting these counts the pages.
        EXPECT_EQ(Occurrences(text, "\f"), c.pages) << c.what;
        for (const auto& record : rows)
            for (const auto& v : record)
                EXPECT_NE(text.find(Cp1252ToUtf8(v)), std::string::npos) << c.what << ": " << v;
    }
}

// Whitespace runs as one blank, trimmed: how a word processor shows a cell.
std::string Normalized(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == ' ' || c == '\t') {
            // A blank is added only after visible text, which drops blanks at the start of the
            // text or of a line and merges runs into one. " lead" becomes "lead" and "tab\there"
            // becomes "tab here".
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
        } else {
            // A blank just before a line break is taken back. The break itself stays, so
            // "l1\r\nl2" is returned as "l1\nl2" once the CR has been skipped.
            if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The tables of `file` as LibreOffice Writer reads it with `filter`: saved
// again as HTML and printed by html_table_dump.py (whitespace normalized).
std::vector<std::string> LibreOfficeTables(const std::string& file, const std::string& filter) {
    // A fresh profile makes soffice start as an instance of its own; with a shared one it could
    // hand the file to an instance already running.
    TempDir work;
    std::string log;
    RunCommand("soffice --headless --norestore -env:UserInstallation=file://" +
                   (work.path() / "profile").string() +
                   " --convert-to 'html:HTML (StarWriter):UTF8' --infilter=" + ShellQuote(filter) +
                   " --outdir " + ShellQuote(work / "out") + " " + ShellQuote(file) + " 2>&1",
               &log);
    // soffice names its output after the input file and swaps the extension. The exit status of
    // the command is not looked at, so the existence of this file decides whether the conversion
    // worked.
    const auto html =
        work.path() / "out" / std::filesystem::path(file).filename().replace_extension(".html");
    EXPECT_TRUE(std::filesystem::exists(html)) << log;
    int status;
    const std::string out = Python("html_table_dump.py", ShellQuote(html) + " --normalize", status);
    EXPECT_EQ(status, 0) << out;
    return SplitLines(out);
}

// The tables unrtf, a strict 7-bit reader, finds in an RTF file: its HTML
// printed by html_table_dump.py (whitespace normalized).
std::vector<std::string> UnrtfTables(const std::string& file) {
    TempDir work;
    // Only standard output goes into the HTML file. Warnings on standard error are discarded, so
    // they cannot end up in the page that is parsed next.
    const std::string html = work / "unrtf.html";
    EXPECT_EQ(
        RunCommand("unrtf --html " + ShellQuote(file) + " >" + ShellQuote(html) + " 2>/dev/null"),
        0);
    // unrtf's own page head is malformed (an end tag too many); the tables
    // are whole.
    int status;
    const std::string out =
        Python("html_table_dump.py", ShellQuote(html) + " --normalize --lenient", status);
    EXPECT_EQ(status, 0) << out;
    auto lines = SplitLines(out);
    // Reports about the malformed head are printed among the tables in lenient mode. They are
    // removed so that the rest can be compared line by line with the expected rows.
    std::erase_if(lines, [](const std::string& l) { return l.starts_with("PARSE ERROR"); });
    return lines;
}

TEST(DocsReadback, RtfOpensInLibreOfficeAndUnrtfWithEveryValueInTheTable) {
    if (!RequireProgram("soffice")) return;
    if (!RequireProgram("unrtf")) return;
    AppRun app(4, kValues);
    app.Run("rtf");
    // A second document with pictures in a graphic field.
    GridTable pictures;
    // Three records: a bitmap, a PNG and an empty blob, so the last row has no picture to write.
    FillPictureTable(pictures.Table, {BitmapFileBytes(TestPicture(8, 6)), TestPng(), ""});
    auto& rtf = app.components["rtf"];
    // The component that wrote the first document is pointed at the picture grid and a second file
    // name. It is started through Execute directly, so the test checks the final state itself.
    rtf.SetDBGrid(&pictures.Grid);
    rtf.FileName = app.dir / "export/Pictures.RTF";
    rtf.Execute();
    ASSERT_EQ(rtf.ExportState, xsDone);

    TempDir work;
    std::string log;
    // Both documents are converted in one start of soffice. The filter names contain blanks and
    // parentheses, so they have to be quoted for the shell.
    const std::string command =
        "soffice --headless --norestore -env:UserInstallation=file://" +
        (work.path() / "profile").string() +
        " --convert-to 'html:HTML (StarWriter):UTF8' --infilter='Rich Text Format' --outdir " +
        ShellQuote(work / "out") + " " + ShellQuote(app.Path("rtf")) + " " +
        ShellQuote(app.dir / "export/Pictures.RTF") + " 2>&1";
    RunCommand(command, &log);
    for (const char* name : {"Export.html", "Pictures.html"})
        ASSERT_TRUE(std::filesystem::exists(work.path() / "out" / name)) << name << "\n" << log;

    int status;
    std::string out =
        Python("html_table_dump.py", ShellQuote(work / "out/Export.html") + " --normalize", status);
    ASSERT_EQ(status, 0) << out;
    // No row with F1 to F4 is expected, as the RTF export writes no title row. The cells go
    // through Normalized because the dumps are made with --normalize, and both sides must treat
    // blanks alike.
    std::vector<std::string> expected = {"# table 1"};
    for (const auto& record : kValues) {
        std::vector<std::string> cells;
        for (const auto& v : record)
            cells.push_back(Normalized(v));
        expected.push_back(JsonRow(cells));
    }
    EXPECT_EQ(SplitLines(out), expected);
    // So does unrtf, a strict 7-bit reader that drops raw bytes above 127.
    EXPECT_EQ(UnrtfTables(app.Path("rtf")), expected);

    out = Python("html_table_dump.py", ShellQuote(work / "out/Pictures.html") + " --normalize",
                 status);
    ASSERT_EQ(status, 0) << out;
    // The dump shows text only, so every picture cell is empty here, with or without a picture.
    // The number of img tags below tells that the two pictures arrived.
    EXPECT_EQ(SplitLines(out), (std::vector<std::string>{"# table 1", "[\"row1\", \"\"]",
                                                         "[\"row2\", \"\"]", "[\"row3\", \"\"]"}));
    EXPECT_EQ(Occurrences(ReadFile(work / "out/Pictures.html"), "<img "), 2);
}

TEST(DocsReadback, LdifEntriesReadBackWithTheirBytes) {
    AppRun app(4, kValues);
    app.Run("ldif");
    int status;
    const std::string out = Python("ldif_dump.py", ShellQuote(app.Path("ldif")), status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> expected = {fmt::format("# version=1 records={}", kValues.size())};
    for (const auto& record : kValues) {
        expected.push_back("dn: ");
        expected.push_back("  objectclass\t\"top\"");
        expected.push_back("  objectclass\t\"organization\"");
        for (std::size_t i = 0; i < record.size(); ++i) {
            const std::string& v = record[i];
            // An empty value has no attribute line in the entry, so the first F column of the
            // second record is missing from the expected lines.
            if (v.empty()) continue;
            std::string shown;
            // Text that the conversion to UTF-8 leaves unchanged is plain ASCII and is shown as a
            // quoted string. Other values are shown as a list of their Windows-1252 bytes, so an
            // \xFC in a name must appear as 252, not as the two bytes UTF-8 would need.
            if (Cp1252ToUtf8(v) == v) {
                shown = JsonQuote(v);
            } else {
                // The loop variable is unsigned, otherwise bytes above 127 would be printed as
                // negative numbers.
                for (unsigned char b : v)
                    shown += (shown.empty() ? "[" : ", ") + std::to_string(b);
                shown += "]";
            }
            expected.push_back(fmt::format("  F{}\t{}", i + 1, shown));
        }
    }
    EXPECT_EQ(SplitLines(out), expected);
}

// The MS-DOS character set: each file declares the code page its bytes are
// in, so every reader gives back the characters the page holds.
TEST(DocsReadback, MsDosTextReadsBackWhereTheFileDeclaresItsCodePage) {
    if (!RequireProgram("xmllint")) return;
    if (!RequireProgram("soffice")) return;
    if (!RequireProgram("unrtf")) return;
    const Rows values = {{"M\xFCller", "\xC4rger \xDF \xE9 \xB5"},
                         {"\xA7 5 O'Brien", "Stra\xDF"
                                            "e"}};
    AppRun app(2, values);
    // The character set is chosen before the first run, as it decides how the files below are
    // written.
    for (int index : {2, 12, 17})
        app.components[index].CharacterSet = csASCII_MSDOS;
    app.Run("xml");
    std::vector<std::string> expected;
    for (const auto& record : values)
        for (const auto& v : record)
            expected.push_back(JsonQuote(v));
    EXPECT_EQ(XmlReadBack(app.Path("xml")), expected);

    std::vector<std::string> rows = {"# table 1", JsonRow({"F1", "F2"})};
    // These values have no tabs, double blanks or blanks at the edges. They can therefore be
    // compared with normalized dumps without passing through Normalized.
    for (const auto& record : values)
        rows.push_back(JsonRow(record));
    app.Run("html");
    EXPECT_EQ(LibreOfficeTables(app.Path("html"), "HTML (StarWriter)"), rows);
    rows.erase(rows.begin() + 1); // the RTF export has no title row
    app.Run("rtf");
    // Both readers are held to the same list, so the code page must be declared in a way that each
    // of them understands.
    EXPECT_EQ(LibreOfficeTables(app.Path("rtf"), "Rich Text Format"), rows);
    EXPECT_EQ(UnrtfTables(app.Path("rtf")), rows);
}

// LibreOffice shows HTML 4 entities only: &apos; stayed as it is written.
TEST(DocsReadback, HtmlApostrophesAndControlCharactersInLibreOffice) {
    if (!RequireProgram("soffice")) return;
    // The literal is split after each escape because b and c are hex digits and would be read as
    // part of it.
    AppRun app(2, {{"O'Brien", "a\x01"
                               "b\x1F"
                               "c"}});
    app.Run("html");
    // Both control characters are expected as U+FFFD, written here as its UTF-8 bytes EF BF BD,
    // while the apostrophe must come through as a plain character.
    EXPECT_EQ(LibreOfficeTables(app.Path("html"), "HTML (StarWriter)"),
              (std::vector<std::string>{"# table 1", JsonRow({"F1", "F2"}),
                                        "[\"O'Brien\", \"a\xEF\xBF\xBD"
                                        "b\xEF\xBF\xBD"
                                        "c\"]"}));
}

// Title, header and footer lines stand outside every entry as comments.
TEST(DocsReadback, LdifWithTitleHeaderAndFooterReadsInPythonLdap) {
    AppRun app(2, {{"4711", "M\xFCller"}, {"4712", "Meier"}});
    auto& ldif = app.components["ldif"];
    ldif.AddTitle = true;
    ldif.Header.Add("Kunden \xE4");
    // A header entry with a line break must become two comment lines. Without a # of its own, the
    // second half would be read as part of the LDIF data.
    ldif.Header.Add("zweite\r\nZeile");
    ldif.Footer.Add("Ende");
    app.Run("ldif");
    int status;
    const std::string out = Python("ldif_dump.py", ShellQuote(app.Path("ldif")), status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(SplitLines(out),
              (std::vector<std::string>{
                  "# version=1 records=2", "dn: ", "  objectclass\t\"top\"",
                  "  objectclass\t\"organization\"", "  F1\t\"4711\"",
                  "  F2\t[77, 252, 108, 108, 101, 114]", "dn: ", "  objectclass\t\"top\"",
                  "  objectclass\t\"organization\"", "  F1\t\"4712\"", "  F2\t\"Meier\""}));
    // The reader skips comments, so they are checked in the file's bytes. The title is one comment
    // line for each field, and the header's \xE4 is written as UTF-8, C3 A4, although the values
    // in the entries keep their single bytes.
    const std::string file = ReadFile(app.Path("ldif"));
    EXPECT_NE(file.find("# F1\r\n# F2\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n# Ende\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("# Kunden \xC3\xA4\r\n# zweite\r\n# Zeile\r\n"), std::string::npos) << file;
}

} // namespace

// --- paper PDF, converted by velquin-cli as a user would -----------------------

struct PaperPdf {
    std::string file;
    // Stays 0 when pdfinfo prints no page count, which then disagrees with the number of texts
    // read.
    int pages = 0;
    std::string pageSize;           // pdfinfo's "595 x 842 pts (A4)"
    std::vector<std::string> texts; // pdftotext -layout, by page
};

// Converts `csv` (the gateway's form, names in the first line) with these
// options into a paper PDF, checks it with qpdf and reads it back.
PaperPdf ConvertToPaper(const TempDir& dir, const std::string& csv, const std::string& options) {
    PaperPdf pdf;
    WriteFile(dir.path() / "kunden.csv", csv);
    pdf.file = (dir.path() / "kunden.pdf").string();
    std::string out;
    // The options are inserted unquoted so that they can hold several arguments. Callers quote any
    // part with characters special to the shell, such as the parentheses in a list of types.
    EXPECT_EQ(RunCommand(std::string(VELQUIN_CLI) + " convert --quiet --format pdf --names " +
                             options + " " + ShellQuote(dir / "kunden.csv") + " 2>&1",
                         &out),
              0)
        << out;
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(pdf.file) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(RunCommand("pdfinfo " + ShellQuote(pdf.file), &out), 0) << out;
    std::smatch m;
    // The match refers to positions inside out, so its groups are read before the string is used
    // again.
    if (std::regex_search(out, m, std::regex("\nPages: +([0-9]+)\n"))) pdf.pages = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex("\nPage size: +([^\n]+)\n"))) pdf.pageSize = m[1];
    std::string text;
    EXPECT_EQ(RunCommand("pdftotext -layout " + ShellQuote(pdf.file) + " - 2>&1", &text), 0);
    // Each form feed closes a page, so "A\fB\f" gives the two texts A and B. Anything after the
    // last form feed is left out.
    std::size_t from = 0;
    for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
        pdf.texts.push_back(text.substr(from, ff - from));
    EXPECT_EQ(static_cast<int>(pdf.texts.size()), pdf.pages);
    // Every page: the title, the page's number of all, the title row.
    for (int p = 0; p < static_cast<int>(pdf.texts.size()); ++p) {
        const std::string& page = pdf.texts[static_cast<std::size_t>(p)];
        EXPECT_NE(page.find("kunden.csv"), std::string::npos) << p;
        EXPECT_TRUE(std::regex_search(page, std::regex("\\d\\d\\.\\d\\d\\.20\\d\\d \\d\\d:\\d\\d")))
            << p;
        // The page number must be the last text after the table. Anchoring the end also keeps a
        // total of 1 from being found in 12.
        EXPECT_TRUE(std::regex_search(
            page, std::regex(fmt::format("Seite {} von {}\\s*$", p + 1, pdf.pages))))
            << page;
    }
    return pdf;
}

TEST(DocsReadback, PaperPdfHoldsEveryValueInOrderWithTitlesAndPageNumbers) {
    if (!RequireProgram("qpdf")) return;
    if (!RequireProgram("pdfinfo")) return;
    if (!RequireProgram("pdftotext")) return;
    const char* const names[] = {"M\xFCller", "Wei\xDF", "Gr\xF6\xDFmann", "\xD6zt\xFCrk",
                                 "Schr\xF6"
                                 "der"};
    const char* const towns[] = {"K\xF6ln", "D\xFCsseldorf", "Gie\xDF"
                                                             "en",
                                 "W\xFCrzburg"};
    std::string csv = "\"Kundennr\",\"Name\",\"Ort\",\"Umsatz\",\"Kunde seit\"\r\n";
    struct Row {
        std::string number, name, town, sum, since; // as printed
    };
    std::vector<Row> rows;
    for (int i = 0; i < 300; ++i) {
        // Gives sums from -200.00 to 699.99 in a fixed pattern: record 0 has -20000 cents, record
        // 1 has 7919 - 20000 = -12081, printed as -120.81. The sign is written separately because
        // whole units between -1 and 0 divide to plain 0 and would lose it.
        const int cents = (i * 7919) % 90000 - 20000;
        const std::string sum = fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", std::abs(cents) / 100,
                                            std::abs(cents) % 100);
        // Days run from 1 to 28. The CSV carries the date as 2024-03-01, while the row keeps the
        // form expected on paper, 01.03.2024.
        const int day = 1 + i % 28;
        Row r{std::to_string(10001 + i), fmt::format("{} {}", names[i % 5], i), towns[i % 4], sum,
              fmt::format("{:02}.03.2024", day)};
        csv += fmt::format("\"{}\",\"{}\",\"{}\",\"{}\",\"2024-03-{:02}\"\r\n", r.number, r.name,
                           r.town, sum, day);
        // The paper shows a decimal comma where the CSV has a point. All amounts are below 1000,
        // so the expected text needs no separator for thousands.
        r.sum.replace(r.sum.find('.'), 1, ",");
        rows.push_back(r);
    }
    TempDir dir;
    const PaperPdf pdf = ConvertToPaper(
        dir, csv, "--pdf-paper a4 --types 'int,varchar(40),varchar(30),decimal(10,2),date'");
    EXPECT_EQ(pdf.pageSize, "595 x 842 pts (A4)");
    EXPECT_GE(pdf.pages, 5);
    std::string all;
    for (const auto& page : pdf.texts) {
        EXPECT_NE(page.find("Kundennr"), std::string::npos);
        EXPECT_NE(page.find("Kunde seit"), std::string::npos);
        all += page;
    }
    // Each record on a line of its own, in order, its values in column order.
    const std::string text = Utf8ToCp1252(all);
    std::size_t at = 0;
    for (const Row& r : rows) {
        // The search goes on from the end of the previous record's line, so a record out of order
        // is not found. The blanks around the number keep it from matching inside a longer one.
        const std::size_t number = text.find(" " + r.number + " ", at);
        ASSERT_NE(number, std::string::npos) << r.number;
        const std::size_t end = text.find('\n', number);
        const std::string rest = text.substr(number, end - number);
        std::size_t pos = 0;
        for (const std::string& value : {r.name, r.town, r.sum, r.since}) {
            // Each search starts where the previous value was found, so a value printed to the
            // left of its predecessor fails the test.
            pos = rest.find(value, pos);
            ASSERT_NE(pos, std::string::npos) << r.number << ": " << value << " in " << rest;
        }
        at = end;
    }

    // Numbers right-aligned, texts left-aligned: pdftotext's word boxes of
    // the first page's sums end at one edge, the towns start at one.
    std::string tsv;
    ASSERT_EQ(RunCommand("pdftotext -tsv -f 1 -l 1 " + ShellQuote(pdf.file) + " -", &tsv), 0);
    // Edges are collected as sets of whole points. If a column is aligned, all its words fall on
    // one value; a size of 1 also rules out that no word was recognized.
    std::set<long> sumEnds, townStarts;
    for (const auto& line : SplitLines(tsv)) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');)
            f.push_back(cell);
        // Level 5 marks the word rows of the TSV. The caption row fails this test too, which
        // matters because its cells are not numbers and std::stod would throw. Columns 6, 8 and 11
        // are left edge, width and text.
        if (f.size() < 12 || f[0] != "5") continue;
        const double left = std::stod(f[6]), width = std::stod(f[8]);
        // The caption stands right over its numbers.
        if (f[11] == "Umsatz" || std::regex_match(f[11], std::regex("-?[0-9.]+,[0-9][0-9]")))
            sumEnds.insert(std::lround(left + width));
        for (const char* town : towns)
            if (Utf8ToCp1252(f[11]) == town) townStarts.insert(std::lround(left));
    }
    EXPECT_EQ(sumEnds.size(), 1u);
    EXPECT_EQ(townStarts.size(), 1u);
}

TEST(DocsReadback, PaperPdfTooWideGoesOnInBandsWithTheFirstColumnRepeated) {
    if (!RequireProgram("qpdf")) return;
    if (!RequireProgram("pdfinfo")) return;
    if (!RequireProgram("pdftotext")) return;
    constexpr int kColumns = 25, kRows = 80;
    std::string csv;
    for (int c = 0; c < kColumns; ++c)
        csv += fmt::format("{}\"Spalte {}\"", c ? "," : "", c + 1);
    csv += "\r\n";
    // The dashes after the column number close the name: z1s1- is not found in z1s10-, so the
    // counts at the end are exact.
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            csv += fmt::format("{}\"z{}s{}-------\"", c ? "," : "", r, c);
        csv += "\r\n";
    }
    TempDir dir;
    const PaperPdf pdf = ConvertToPaper(dir, csv, "--pdf-paper a4");
    // A4 turned on its side: the expected page is wider than high.
    EXPECT_EQ(pdf.pageSize, "842 x 595 pts (A4)");
    // The loop reads page p + 1 with each p, so an odd count has to stop the test here.
    ASSERT_EQ(pdf.pages % 2, 0);
    // Page pairs: the same records, the first column on both.
    for (int p = 0; p < pdf.pages; p += 2) {
        const std::string& left = pdf.texts[static_cast<std::size_t>(p)];
        const std::string& right = pdf.texts[static_cast<std::size_t>(p) + 1];
        // The blank after the 1 keeps this caption from being found in Spalte 10 to Spalte 19.
        EXPECT_NE(left.find("Spalte 1 "), std::string::npos);
        EXPECT_NE(right.find("Spalte 1 "), std::string::npos);
        EXPECT_NE(right.find("Spalte 25"), std::string::npos);
        EXPECT_EQ(left.find("Spalte 25"), std::string::npos);
    }
    std::string all;
    for (const auto& page : pdf.texts)
        all += page;
    // The first column is printed in both bands and must occur twice. Every other cell must occur
    // once, so none is lost or doubled where the table is divided.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            EXPECT_EQ(Occurrences(all, fmt::format("z{}s{}-", r, c)), c == 0 ? 2 : 1)
                << r << "/" << c;
}
