/*
 * Turns spreadsheet files into ReadSheet grids by running outside programs through the shell, and
 * compares such grids with what a test wants. The command-line converters write CSV into a
 * temporary folder for ParseCsv; the Python scripts print one line per cell, which DumpedSheet
 * places by row and column. Paths, filters and arguments pass through Quote before they join a
 * command. Failures to run or read are reported as test failures and mostly give an empty result,
 * so a test goes on to its other checks. ExpectSheet then judges a grid by its texts, and by cell
 * kinds where the reader supplied them.
 */
#include "ReadBack.h"

#include "platform/CodePage.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace velquin::test {

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string
// gives '', which still counts as an argument.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {

// Runs a shell command; returns its exit status and its standard output.
int Shell(const std::string& command, std::string& out) {
    ShellResult r = RunShell(command);
    out = std::move(r.out);
    return r.exitCode;
}

// CSV as the readers write it: comma, double quotes doubled inside quoted
// fields, one record per line.
ReadSheet ParseCsv(const std::string& csv) {
    // A single pass with one state, `quoted`: commas and line breaks end a field or record only
    // outside quotes, so a cell text may contain both.
    ReadSheet sheet;
    std::vector<ReadCell> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would close the field. "a""b" reads as a"b.
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back({field});
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // CR LF is one record end; without the skip the LF would add a row with one empty
            // cell.
            if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++i;
            row.push_back({field});
            sheet.push_back(std::move(row));
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // Takes in a last record that has no line break after it. After a final line break both are
    // empty, so no extra row appears.
    if (!field.empty() || !row.empty()) {
        row.push_back({field});
        sheet.push_back(std::move(row));
    }
    return sheet;
}

std::string Describe(const ReadCell& c) {
    return "'" + c.text + "' (" + c.kind + ")";
}

} // namespace

Want WantText(std::string cp1252) {
    return {Want::Text, std::move(cp1252)};
}
Want WantNumber(double v) {
    return {Want::Number, {}, v};
}
Want WantEmpty() {
    return {Want::Empty, {}};
}
Want WantAny() {
    return {Want::Any, {}};
}

ReadSheet Ssconvert(const std::string& file, const std::string& importer,
                    const std::vector<std::string>& tolerated, Cells cells) {
    if (!RequireProgram("ssconvert")) return {};
    // The folder has to outlive the reading of the CSV and the log; the returned sheet holds its
    // own texts.
    TempDir dir;
    const std::string csv = dir / "out.csv", log = dir / "log";
    std::string out;
    // Both output streams go to the log, so `out` stays empty and the messages are taken from the
    // file. "preserve" writes cells as formatted, "raw" their plain values.
    const int rc = Shell("ssconvert -I " + Quote(importer) +
                             " -T Gnumeric_stf:stf_assistant"
                             " -O 'separator=, quoting-mode=always format=" +
                             (cells == Cells::Shown ? "preserve" : "raw") + "' " +
                             Quote(file) + " " + Quote(csv) + " >" + Quote(log) + " 2>&1",
                         out);
    std::string messages;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
        // A line is excused if a tolerated text occurs anywhere in it; empty lines are skipped.
        // What is left must be nothing, even when the exit status is 0.
        const auto known = [&](const std::string& t) { return line.find(t) != std::string::npos; };
        if (!line.empty() && std::none_of(tolerated.begin(), tolerated.end(), known))
            messages += line + "\n";
    }
    EXPECT_EQ(rc, 0) << "ssconvert " << file << ": " << messages;
    EXPECT_EQ(messages, "") << "ssconvert warned reading " << file;
    if (!std::filesystem::exists(csv)) return {};
    return ParseCsv(ReadFile(csv));
}

std::vector<ReadSheet> LibreOffice(const std::vector<std::string>& files, const std::string& filter,
                                   bool cLocale, Cells cells) {
    if (!RequireProgram("soffice")) return {};
    // The run gets a profile of its own in this folder, so it neither uses the user's settings nor
    // hands the files to a soffice already running.
    TempDir dir;
    std::string command = cLocale ? "LC_ALL=C " : "";
    // comma, double quote, UTF-8, from line 1, raw values or as shown
    command += "soffice --headless --norestore -env:UserInstallation=file://" +
               (dir.path() / "profile").string() +
               " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true," +
               (cells == Cells::Shown ? "true" : "false") + ",false,false' --outdir " +
               Quote(dir / "out") + " --infilter=" + Quote(filter);
    for (const auto& f : files)
        command += " " + Quote(f);
    std::string out;
    const int rc = Shell(command + " 2>&1", out);
    // soffice ends with 0 even when it could not load a file: the CSV tells.
    EXPECT_EQ(rc, 0) << out;
    std::vector<ReadSheet> sheets;
    for (const auto& f : files) {
        // The output is named after the file without its extension, typed.slk giving typed.csv, so
        // the files of one call need different stems.
        const auto csv = dir.path() / "out" / (std::filesystem::path(f).stem().string() + ".csv");
        if (!std::filesystem::exists(csv)) {
            ADD_FAILURE() << "LibreOffice (" << filter << ") could not read " << f << ":\n" << out;
            // An empty sheet holds the place of the unreadable file, so that index i of the result
            // still belongs to files[i].
            sheets.emplace_back();
            continue;
        }
        sheets.push_back(ParseCsv(ReadFile(csv)));
    }
    return sheets;
}

ReadSheet DumpedSheet(const std::string& script, const std::string& reader, const std::string& file,
                      std::vector<std::string>* notes, const std::vector<std::string>& args) {
    if (!RequireProgram("/usr/bin/python3")) return {};
    std::string command = "/usr/bin/python3 " VELQUIN_SOURCE_DIR "/tests/readback/" + script;
    for (const auto& a : args)
        command += " " + Quote(a);
    std::string out;
    // Error output is merged in so that a failure shows the script's own message. On success each
    // line must be a note or a cell line, since std::stoi throws on anything that is not a number.
    const int rc = Shell(command + " " + Quote(file) + " 2>&1", out);
    EXPECT_EQ(rc, 0) << reader << " could not read " << file << ": " << out;
    if (rc != 0) return {};
    ReadSheet sheet;
    size_t pos = 0;
    while (pos < out.size()) {
        const size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        if (line.starts_with("#")) {
            if (notes) notes->push_back(line.substr(2));
            continue;
        }
        // Three tabs split the line: 0, 1, text, 4dc3bc is row 0, column 1 with the text "Mü". Hex
        // keeps tabs and line breaks inside a text from being taken for separators.
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1),
                     t3 = line.find('\t', t2 + 1);
        const auto r = static_cast<size_t>(std::stoi(line.substr(0, t1)));
        const auto c = static_cast<size_t>(std::stoi(line.substr(t1 + 1, t2 - t1 - 1)));
        const std::string kind = line.substr(t2 + 1, t3 - t2 - 1), value = line.substr(t3 + 1);
        ReadCell cell;
        if (kind == "text") {
            cell.kind = 's';
            for (size_t i = 0; i + 1 < value.size(); i += 2)
                cell.text += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
        } else if (kind == "null") {
            // The text stays empty, so a null cell satisfies WantEmpty.
            cell.kind = 'z';
        } else {
            // Dates count as numbers, so they can be compared with a day number. Other kinds are
            // marked '!' and keep their value as printed.
            cell.kind = kind == "number" || kind == "date" ? 'n' : '!';
            cell.text = value;
        }
        // The grid grows as cells arrive, in whatever order. Positions that were skipped stay
        // default cells, with empty text and kind '?'.
        if (sheet.size() <= r) sheet.resize(r + 1);
        if (sheet[r].size() <= c) sheet[r].resize(c + 1);
        sheet[r][c] = cell;
    }
    return sheet;
}

ReadSheet Xlrd(const std::string& file) {
    // the file names its code page itself
    return DumpedSheet("sheets_xls_dump.py", "xlrd", file, nullptr, {});
}

ReadSheet Openpyxl(const std::string& file, std::vector<std::string>* notes) {
    return DumpedSheet("sheets_xlsx_dump.py", "openpyxl", file, notes, {});
}

std::vector<std::string> NumberFormats(const std::string& file) {
    // Just these two spellings select openpyxl; every other name goes to xlrd. The cells are read
    // too but dropped, as the notes alone are wanted.
    const bool xlsx = file.ends_with(".xlsx") || file.ends_with(".XLSX");
    std::vector<std::string> notes;
    DumpedSheet(xlsx ? "sheets_xlsx_dump.py" : "sheets_xls_dump.py", xlsx ? "openpyxl" : "xlrd",
                file, &notes, {"--formats"});
    return notes;
}

std::string OpenpyxlCount(const std::vector<std::string>& files) {
    if (!RequireProgram("/usr/bin/python3")) return {};
    std::string command =
        "/usr/bin/python3 " VELQUIN_SOURCE_DIR "/tests/readback/sheets_xlsx_dump.py --count";
    for (const auto& f : files)
        command += " " + Quote(f);
    std::string out;
    EXPECT_EQ(Shell(command + " 2>&1", out), 0) << out;
    return out;
}

void ExpectSheet(const ReadSheet& got, const WantSheet& want, const std::string& what,
                 double relative) {
    // Stands in for cells the reader did not return, so a missing cell fails against a wanted text
    // or number but passes as empty.
    const ReadCell none;
    // Runs to the larger of both sizes, here and for the columns, so neither missing nor surplus
    // cells escape the comparison.
    for (size_t r = 0; r < std::max(got.size(), want.size()); ++r) {
        const size_t columns =
            std::max(r < got.size() ? got[r].size() : 0, r < want.size() ? want[r].size() : 0);
        for (size_t c = 0; c < columns; ++c) {
            const ReadCell& g = r < got.size() && c < got[r].size() ? got[r][c] : none;
            const Want w = r < want.size() && c < want[r].size() ? want[r][c] : WantEmpty();
            const std::string where = what + " row " + std::to_string(r) + " column " +
                                      std::to_string(c) + ": read " + Describe(g);
            switch (w.kind) {
            case Want::Any:
                break;
            case Want::Empty:
                EXPECT_EQ(g.text, "") << where;
                break;
            case Want::Text:
                EXPECT_EQ(g.text, Cp1252ToUtf8(w.text)) << where;
                // The right characters are not enough: a text such as 007 must not have become a
                // number. Cells from CSV, of kind '?', pass this check.
                EXPECT_NE(g.kind, 'n') << where;
                break;
            case Want::Number: {
                char* end = nullptr;
                const double v = std::strtod(g.text.c_str(), &end);
                // The whole text must be a number: "12,5" stops at the comma and fails. Empty text
                // needs its own test, because strtod then leaves `end` on the terminating zero.
                EXPECT_TRUE(!g.text.empty() && *end == 0 && g.kind != 's')
                    << where << ", wanted the number " << w.number;
                // The tolerance scales with the wanted number: at 1e-7, 1234.56 may be off by
                // about 0.00012. A wanted 0 allows no difference at all.
                EXPECT_LE(std::fabs(v - w.number), std::fabs(w.number) * relative)
                    << where << ", wanted " << w.number;
                break;
            }
            }
        }
    }
}

} // namespace velquin::test
