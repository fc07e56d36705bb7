// output_samples FOLDER: writes every file format's export of a few tables
// under a set of settings into FOLDER, one subfolder per case
// (<table>-<settings>-<format>), with a file "state" holding the export's
// outcome and its messages. Run by two builds, the folders must be equal
// byte for byte except for the creation stamps (scripts/same-outputs).

#include "../documents/DocumentSupport.h"
#include "../sheets/SheetFixtures.h"
#include "app/core/ExportFormats.h"
#include "export/engine/Tarvex2TXT.h"
#include "export/formats/Tarvex2SQL.h"
#include "platform/SysUtils.h"

#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <iostream>

namespace velquin::test {
namespace {

namespace fs = std::filesystem;

// Exports every table under every group of settings in every listed format, so that the folders of
// two program builds can be compared. Tables and settings are pairs of a name and a function: the
// names form the folder name and the functions fill the data or set up the export. main runs
// through the combinations, and WriteCase builds a fresh desktop, table and set of components for
// each, so no case depends on an earlier one. Failures are recorded in the state file and do not
// end the run.
struct Table {
    const char* name;
    std::function<void(TResultTable&)> fill;
};

// apply works on the common base class, so one entry serves each format. It runs after the file
// name is set and before Execute().
struct Settings {
    const char* name;
    std::function<void(TTarvexBaseComponent&)> apply;
};

void FillShop(TResultTable& t) {
    // Beside ordinary values, the rows mix number and date notations and include empty texts,
    // quotes from the upper half of Windows-1252 and a backslash.
    Rows rows = {
        {"10001", "J\xFCrgen M\xFCller", "K\xF6ln", "Gartenstuhl Eiche", "49,90", "2025-03-03"},
        {"10002", "", "M\xFCnchen",
         "Sitzkissen (2 St\xFC"
         "ck)",
         "0", "03.03.2025"},
        {"-7", "a\\b", "Wanduhr \x84Retro\x93", "", "1.234,5", ""}};
    // The hard texts get a running number in the first column and a thousand times that number in
    // the fifth, so the third one has 3 and 3000.
    int n = 0;
    for (const auto& text : HardTexts())
        rows.push_back({std::to_string(++n), text, "x", "y", std::to_string(n * 1000), "z"});
    FillResultTable(t.ClientDataSet, 6, rows);
    t.WidenFields();
}

const Table kTables[] = {
    {"shop", FillShop},
    {"typed", [](TResultTable& t) { FillTypedTable(t.ClientDataSet); }},
    {"sheet", [](TResultTable& t) { FillTypedSheetTable(t.ClientDataSet); }},
    {"picture",
     [](TResultTable& t) {
         // One bitmap, one empty value and one PNG cover both picture formats and the record
         // without a picture.
         FillPictureTable(t.ClientDataSet, {BitmapFileBytes(TestPicture(14, 2)), "", TestPng()});
     }},
};

// A hook that reshapes data cells: every third cell gets a changed text,
// every fifth a changed type, every seventh both.
TGetCellParamsEvent Reshape() {
    // The counter is held by a shared pointer because copies of the hook must go on counting
    // together. Each call of Reshape() makes a new one, so the count starts at 0 in each case and
    // the output can be repeated.
    auto n = std::make_shared<int>(0);
    return [n](TTarvexCustomBaseComponent&, TField* Field, std::string& Text, TFont* Font,
               TAlignment& Alignment, TColor& Color, TCellType& Type) {
        // Cells without a field are left alone and not counted, so adding titles does not shift
        // which data cells change.
        if (!Field) return;
        ++*n;
        // The conditions are not exclusive and the later ones win. Cell 15 gets both an added "1"
        // and a changed type; cell 21 also gets the "1", but then its text is replaced by "2.5";
        // cell 77 ends as the date.
        if (*n % 3 == 0) Text += "1";
        if (*n % 5 == 0) Type = Type == ctString ? ctInteger : ctString;
        if (*n % 7 == 0) {
            Text = "2.5";
            Type = ctDouble;
        }
        if (*n % 11 == 0) {
            Text = "12.03.2024";
            Type = ctDate;
            Alignment = taRightJustify;
            Color = clYellow;
            // Font can be null, so the color is set only where there is one.
            if (Font) Font->Color = clRed;
        }
    };
}

const Settings kSettings[] = {
    {"plain", [](TTarvexBaseComponent&) {}},
    {"title", [](TTarvexBaseComponent& c) { c.AddTitle = true; }},
    {"blankrow",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.Options.Include(soBlankRowAfterCaptions);
     }},
    {"headfoot",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.Header.Add("Kopf \xC4rger (1)");
         c.Header.Add("");
         c.Footer.Add("Fu\xDF");
     }},
    {"reversed",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.Layout = elReversedColumnar;
     }},
    {"tabular",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.Layout = elTabularForm;
     }},
    {"oem",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.CharacterSet = csASCII_MSDOS;
     }},
    {"blankzero", [](TTarvexBaseComponent& c) { c.BlankIfZero = true; }},
    {"fieldmask", [](TTarvexBaseComponent& c) { c.Options.Include(soFieldMask); }},
    {"parts",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         // With two rows per file, tables with more than two records exercise the splitting into
         // parts.
         c.RowsPerFile = 2;
     }},
    {"style",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.ExportStyle.SetStyle(esMarine);
     }},
    {"reshape",
     [](TTarvexBaseComponent& c) {
         c.AddTitle = true;
         c.OnGetCellParams = Reshape();
     }},
    {"variant",
     [](TTarvexBaseComponent& c) {
         // The format's own options that change its bytes.
         c.AddTitle = true;
         // The casts give null for other formats, so for those this case has the same settings as
         // "title".
         if (auto* sql = dynamic_cast<TTarvexToSQL*>(&c)) sql->AddCreateTable = true;
         if (auto* text = dynamic_cast<TTarvexToText*>(&c)) text->Fixed = true;
     }},
};

// The formats written to files (the office automation ones need a server).
const char* const kFormatKeys[] = {"pdf", "dbf", "html", "ldif", "dif", "wk1", "xls", "paradox",
                                   "wq1", "rtf", "sav",  "sql",  "slk", "txt", "xml", "clipboard"};

void WriteCase(const fs::path& folder, const Table& table, const Settings& settings,
               const char* key) {
    // The three names make the folder unique for each combination, for example "shop-title-pdf".
    const fs::path dir = folder / fmt::format("{}-{}-{}", table.name, settings.name, key);
    fs::create_directories(dir);
    // A desktop of its own for each case means that the messages and clipboard text collected
    // below come from this export alone.
    FakeDesktop desktop;
    TResultTable result;
    table.fill(result);
    TExportComponents components(result);
    // The same index selects the component and its entry in the format table, so the two must keep
    // the same order.
    const int index = FindExportFormat(key);
    TTarvexBaseComponent& c = components[index];
    // Only the last part of the format's default file name is used, so the export lands in this
    // case's folder.
    c.FileName =
        (dir / fs::path(ExportFormatTable()[static_cast<size_t>(index)].FileName).filename())
            .string();
    settings.apply(c);
    components.SetGeneratorTexts("Velquin Version 1.0");
    c.Execute();
    // The outcome is stored as a number with one message after another below it. A format that
    // fails in both builds thus still has something to compare.
    std::string state = fmt::format("state {}\n", static_cast<int>(c.ExportState));
    for (const auto& box : desktop.Boxes())
        state += box.text + "\n";
    // The clipboard text is added here because it would otherwise not be found in the case's
    // folder.
    if (std::string_view(key) == "clipboard") state += desktop.ClipboardText();
    WriteFile(dir / "state", state);
}

} // namespace
} // namespace velquin::test

int main(int argc, char** argv) {
    using namespace velquin::test;
    // A wrong call prints the usage and returns 2, which a script can tell from a finished run.
    if (argc != 2) {
        std::cerr << "usage: output_samples FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Four tables, 13 settings and 16 formats give 832 cases, each with its own folder.
    for (const auto& table : kTables)
        for (const auto& settings : kSettings)
            for (const char* key : kFormatKeys)
                WriteCase(folder, table, settings, key);
    // The result is 0 even when single exports failed; their outcome is found in the state files.
    return 0;
}
