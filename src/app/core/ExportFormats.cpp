/*
 * Keeps the list of export formats and builds, adjusts and runs their components. A constant table
 * pairs each key with a factory that applies the common settings and then the format's own.
 * TExportComponents runs every factory in table order, so one index addresses both the table row
 * and its component. The components point into the TResultTable they were made with, which must
 * therefore outlive them. That table needs its fields defined, then the data set created, then the
 * rows loaded, before RunExport widens the text fields and executes one component.
 */
#include "app/core/ExportFormats.h"

#include "app/core/Settings.h"
#include "app/core/Version.h"
#include "export/automation/Tarvex2OLE.h"
#include "export/engine/Tarvex2CLP.h"
#include "export/engine/Tarvex2TXT.h"
#include "export/formats/FieldNames.h"
#include "export/formats/Tarvex2BDE.h"
#include "export/formats/Tarvex2CSV.h"
#include "export/formats/Tarvex2DBF.h"
#include "export/formats/Tarvex2DIF.h"
#include "export/formats/Tarvex2HTML.h"
#include "export/formats/Tarvex2JSON.h"
#include "export/formats/Tarvex2LDIF.h"
#include "export/formats/Tarvex2PDF.h"
#include "export/formats/Tarvex2RTF.h"
#include "export/formats/Tarvex2SPSS.h"
#include "export/formats/Tarvex2SQL.h"
#include "export/formats/Tarvex2SYLK.h"
#include "export/formats/Tarvex2WKS.h"
#include "export/formats/Tarvex2XLS.h"
#include "export/formats/Tarvex2XLSX.h"
#include "export/formats/Tarvex2XML.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <type_traits>

namespace velquin {

namespace {

constexpr int kTextFieldSize = 15;         // a text field's width before the load widens it
constexpr std::size_t kMaxColumnName = 64; // MySQL's longest column name

// The application's settings of every export component; per-format settings
// follow in the format's configure function.
void ApplyCommonSettings(TTarvexBaseComponent& c, TResultTable& table,
                         const TExportFormatInfo& info) {
    c.Name = info.ComponentName;
    c.FileName = info.FileName;
    // Plain pointers into the caller's table: the component does not own the data set or the grid.
    c.DataSet = &table.ClientDataSet;
    c.ColumnSource = csDBGrid;
    c.SetDBGrid(&table.DBGrid);
    c.AnimatedStatus = false;
    c.SelectedRecord = false;
    c.BlankIfZero = false;
    c.RightToLeft = false;
    c.CharacterSet = csANSI_WINDOWS;
    c.AddTitle = false;
    auto& f = c.DataFormats;
    // German number and date forms, such as 1.904,84; UseResultColumns replaces them for the SQL
    // script.
    f.DateSeparator = '.';
    f.TimeSeparator = ':';
    f.FourDigitYear = true;
    f.LeadingZerosInDate = true;
    f.ThousandSeparator = '.';
    f.DecimalSeparator = ',';
    // One byte in Windows-1252, matching the character set above; a plain UTF-8 literal would put
    // three bytes into the output.
    f.CurrencyString = "€"_cp1252;
    f.BooleanTrue = "True";
    f.BooleanFalse = "False";
}

// A component of class T with the common settings, then Configure's.
template <class T, auto Configure = nullptr>
std::unique_ptr<TTarvexBaseComponent> Component(TResultTable& table,
                                                const TExportFormatInfo& info) {
    auto c = std::make_unique<T>();
    ApplyCommonSettings(*c, table, info);
    // Configure runs last so that it can override a common setting, as ConfigureHTML does with
    // AddTitle. Without one, the call is dropped at compile time. Each instantiation is a plain
    // function whose address fits TExportFormatInfo::Make, and a Configure taking the base class
    // works for any component.
    if constexpr (!std::is_null_pointer_v<decltype(Configure)>) Configure(*c);
    return c;
}

// Odd and even rows get the same colour, so the rows do not alternate. It serves as a Configure of
// its own for the Office formats and as a step of ConfigureHTML.
void NormalStyle(TTarvexBaseComponent& c) {
    c.ExportStyle.SetStyle(esNormal);
    c.ExportStyle.OddColor = clBlack;
    c.ExportStyle.EvenColor = clBlack;
}

void LinesWithCrLf(TTarvexBaseComponent& c) {
    c.RecordSeparator = "\r\n";
    c.Fixed = false;
}

void ConfigureHTML(TTarvexToHTML& c) {
    c.AddTitle = true;
    NormalStyle(c);
    c.HeaderFooterWithHTML = false;
    // Cleared first, so that the page below is not appended to lines already in the pattern.
    c.HTMLPattern.Clear();
    c.HTMLPattern.Add("<html>\r\n"
                      "<head>\r\n"
                      "<meta http-equiv=\"Content-Type\"\r\n"
                      "content=\"text/html; charset=windows-1252\">\r\n"
                      "<meta name=\"GENERATOR\" content=\"Tarvex 4.30\">\r\n"
                      "<title>Data exported by Tarvex generator</title>\r\n"
                      "</head>\r\n"
                      "\r\n"
                      "<body bgcolor=\"#FFFFFF\">\r\n"
                      "</body>\r\n"
                      "</html>");
}

void ConfigureLDIF(TTarvexToLDIF& c) {
    c.ObjectClass = "organization";
}

void ConfigureParadox(TTarvexToBDE& c) {
    c.TableType = ttParadox;
}

void ConfigureSQL(TTarvexToSQL& c) {
    // Off until UseResultColumns supplies the column types that a CREATE TABLE needs.
    c.AddCreateTable = false;
    c.CommitTerm = "COMMIT;";
    c.SQLQuote = '"';
    c.SQLTerm = ";";
    c.SQLTypes = TTarvexSQLTypes{};
}

void ConfigureXML(TTarvexToXML& c) {
    c.Format = xmlIE;
    c.GenerateXSL = false;
    c.XMLTags.RecordsTag = "RECORDS";
    c.XMLTags.RecordTag = "RECORD";
    c.XMLTags.RowTag = "ROW";
}

// The format list. The Access component is given no TableName, so every
// export through it ends with the component's message.
constexpr auto kFormats = std::to_array<TExportFormatInfo>({
    {"pdf", "Acrobat (.pdf)", "TarvexToPDF1", "export/Export.PDF", Component<TTarvexToPDF>},
    {"dbf", "DBase (.dbf)", "TarvexToDBF1", "export/Export.DBF", Component<TTarvexToDBF>, true},
    {"html", "HTML (.htm)", "TarvexToHTML1", "export/Export.HTM",
     Component<TTarvexToHTML, ConfigureHTML>},
    {"ldif", "LDAP (.ldif)", "TarvexToLDIF1", "export/Export.LDIF",
     Component<TTarvexToLDIF, ConfigureLDIF>},
    {"dif", "LDIF (.dif)", "TarvexToDIF1", "export/Export.DIF", Component<TTarvexToDIF>},
    {"wk1", "Lotus 1-2-3 (.wk1)", "TarvexToWKS1", "export/Export.WK1", Component<TTarvexToWKS>},
    {"mdb", "MS Access (.mdb)", "TarvexToAccess1", "export/Export.MDB", Component<TTarvexToAccess>,
     true},
    {"xls", "MS Excel (.xls)", "TarvexToXLS1", "export/Export.XLS",
     Component<TTarvexToXLS, NormalStyle>},
    {"excel", "MS Excel Mappe (.xls)", "TarvexToExcel1", "export/Export.XLS",
     Component<TTarvexToExcel, NormalStyle>},
    {"doc", "MS Word (.doc)", "TarvexToWord1", "export/Export.DOC",
     Component<TTarvexToWord, NormalStyle>},
    {"paradox", "Paradox (.db)", "TarvexToBDE1", "export/Export",
     Component<TTarvexToBDE, ConfigureParadox>, true},
    {"wq1", "QuattroPro (.wq1)", "TarvexToQuattro1", "export/Export.WQ1",
     Component<TTarvexToQuattro>},
    {"rtf", "Rich Text (.rtf)", "TarvexToRTF1", "export/Export.RTF", Component<TTarvexToRTF>},
    {"sav", "SPSS (.sav)", "TarvexToSPSS1", "export/Export.SAV", Component<TTarvexToSPSS>, true},
    {"sql", "SQL Script (.sql)", "SQL", "export/Export.SQL", Component<TTarvexToSQL, ConfigureSQL>},
    {"slk", "Symbolic Link (.slk)", "TarvexToSYLK1", "export/Export.SLK", Component<TTarvexToSYLK>},
    {"txt", "Text (.txt)", "TarvexToText1", "export/Export.TXT",
     Component<TTarvexToText, LinesWithCrLf>},
    {"xml", "XML (.xml)", "TarvexToXML1", "export/Export.XML",
     Component<TTarvexToXML, ConfigureXML>},
    {"clipboard", "Zwischenablage", "TarvexToClipboard1", "export/Export.clip",
     Component<TTarvexToClipboard, LinesWithCrLf>},
    {"xlsx", "MS Excel 2007+ (.xlsx)", "TarvexToXLSX1", "export/Export.XLSX",
     Component<TTarvexToXLSX>},
    {"csv", "CSV (.csv)", "TarvexToCSV1", "export/Export.CSV", Component<TTarvexToCSV>},
    {"json", "JSON (.json)", "TarvexToJSON1", "export/Export.JSON", Component<TTarvexToJSON>},
});

} // namespace

// The span refers to constant data with static lifetime, so callers may keep it and references to
// its entries.
std::span<const TExportFormatInfo> ExportFormatTable() {
    return kFormats;
}

int FindExportFormat(std::string_view keyOrIndex) {
    constexpr int count = static_cast<int>(kFormats.size());
    int index = -1;
    // Text that reads as a number is taken as an index only and is never looked up as a key. With
    // 22 entries "21" gives 21 (json), while "22" and "-1" give -1.
    if (TryStrToInt(keyOrIndex, index)) return index >= 0 && index < count ? index : -1;
    for (int i = 0; i < count; ++i)
        if (SameText(kFormats[static_cast<size_t>(i)].Key, keyOrIndex)) return i;
    return -1;
}

// Unlike FindExportFormat, this takes the exact key only and no index text. It serves keys written
// in the code, where a miss is an error and not an answer.
int ExportFormatIndex(std::string_view key) {
    for (size_t i = 0; i < kFormats.size(); ++i)
        if (kFormats[i].Key == key) return static_cast<int>(i);
    throw Error("Unbekanntes Exportformat: " + std::string(key));
}

TResultTable::TResultTable() {
    ClientDataSet.Name = "ClientDataSet";
    DataSource.Name = "DataSource";
    DBGrid.Name = "DBGrid";
    // The grid reaches the data through DataSource, which the header binds to ClientDataSet. These
    // pointers between members are why the class cannot be copied.
    DBGrid.DataSource = &DataSource;
    DBGrid.ReadOnly = true;
    DBGrid.Visible = false;
}

void TResultTable::DefineFields(int count) {
    ClientDataSet.FieldDefs.Clear();
    // Labels of an earlier DefineColumns would otherwise end up on the new fields in
    // CreateDataSet.
    labels_.clear();
    for (int i = 1; i <= count; ++i)
        ClientDataSet.FieldDefs.Add("F" + std::to_string(i), ftString, kTextFieldSize);
}

void TResultTable::DefineColumns(const std::vector<TResultColumn>& columns) {
    // Used as a reset: a count of 0 clears the definitions and the labels and adds nothing.
    DefineFields(0);
    auto& defs = ClientDataSet.FieldDefs;
    for (const TResultColumn& column : columns) {
        // The column map separates names by commas; control characters
        // belong in no format's names.
        std::string name = column.Name;
        // "Preis, netto" becomes "Preis_ netto". The cast matters where char is signed: "ü" (0xFC
        // in Windows-1252) would be negative there and count as a control character.
        for (char& ch : name)
            if (ch == ',' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
        // The number is the column's position counted from 1: a third column without a name
        // becomes F3, as DefineFields would call it.
        if (name.empty()) name = "F" + std::to_string(defs.Count() + 1);
        // The callback reports whether a name is already taken by an earlier field. Generated
        // names go through it too, since a real column may already be called F3.
        name = MakeUniqueName(std::move(name), kMaxColumnName, [&](std::string_view n) {
            for (const TFieldDef& def : defs)
                if (SameText(def.Name, n)) return true;
            return false;
        });
        const TResultFieldType type = ResultFieldType(column);
        // Text fields start at the default width because their real lengths are known only after
        // the load; WidenFields adjusts them. Other types take their size from the column's
        // description.
        defs.Add(name, type.Type, type.Type == ftString ? kTextFieldSize : type.Size);
        defs[defs.Count() - 1].Precision = type.Precision;
        // Keeps the name as it was delivered, commas included. Exactly one label is added per
        // definition, so labels_[i] belongs to field i.
        labels_.push_back(column.Name.empty() ? name : column.Name);
    }
}

void TResultTable::CreateDataSet() {
    ClientDataSet.CreateDataSet();
    // The labels go onto the fields, so the data set has to be created first. After DefineFields
    // the list is empty and the loop does nothing.
    for (std::size_t i = 0; i < labels_.size(); ++i)
        ClientDataSet.Fields(static_cast<int>(i)).SetDisplayLabel(labels_[i]);
}

std::string TResultTable::ColumnMap() const {
    std::string map;
    for (const TFieldDef& def : ClientDataSet.FieldDefs) {
        // The comma is the map's only separator, which is why DefineColumns replaces commas inside
        // names.
        if (!map.empty()) map += ',';
        map += "$" + def.Name;
    }
    return map;
}

void TResultTable::WidenFields() {
    for (int i = 0; i < ClientDataSet.FieldCount(); ++i) {
        TField& f = ClientDataSet.Fields(i);
        if (f.DataType() != ftString) continue; // typed fields keep their own sizes
        // A longest value of 7 bytes gives width 15, 40 gives 40, and 300 gives 255, with
        // LongestValue still recording 300.
        const int width = std::clamp(ClientDataSet.MaxDataLength(i), kTextFieldSize, 255);
        f.SetSize(width);
        f.SetDisplayWidth(width);
        f.LongestValue = ClientDataSet.MaxDataLength(i);
    }
}

// One component per table row in the same order; operator[] and UseResultColumns rely on items_[i]
// belonging to kFormats[i].
TExportComponents::TExportComponents(TResultTable& table) {
    for (const TExportFormatInfo& format : kFormats)
        items_.push_back(format.Make(table, format));
}

void TExportComponents::SetGeneratorTexts(const std::string& versionText) {
    for (const auto& c : items_)
        c->KeyGenerator = c->Name == "SQL" ? "Velquin" : versionText;
}

void TExportComponents::SetDocumentTitle(const std::string& title) {
    // Title is reached through the PDF class, hence the cast; it throws std::bad_cast should the
    // key "pdf" ever yield another component type.
    dynamic_cast<TTarvexToPDF&>((*this)["pdf"]).Title = title;
}

void TExportComponents::SetOnProgress(const TTarvexProgress& handler) {
    for (const auto& c : items_)
        c->OnProgress = handler;
}

void TExportComponents::UseResultColumns(const std::vector<TResultColumn>& columns,
                                         const std::string& tableName) {
    // This loop covers the SQL component too, so the SQL settings below must follow it: run
    // earlier, their doYMD would be overwritten with doDMY.
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        items_[i]->NumericCells = true;
        items_[i]->SheetName = tableName;
        items_[i]->DataFormats.DateOrder = doDMY; // typed dates in the sheets: 31.01.2024
        if (!kFormats[i].NamedFields) items_[i]->AddTitle = true;
    }
    auto& sql = dynamic_cast<TTarvexToSQL&>((*this)["sql"]);
    sql.AddCreateTable = true;
    // Without a name the component keeps the table name it already has.
    if (!tableName.empty()) sql.TableName = tableName;
    sql.IdentifierQuote = '`';
    sql.NullValues = true;
    // Rebuilt on every call, one type per column in column order, so a second described result
    // does not add to the first one's types.
    sql.ColumnTypes.clear();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        sql.ColumnTypes.push_back(MySqlColumnType(columns[static_cast<size_t>(i)]));
    // MySQL's own text forms: 2024-01-31 13:45:00 and 1904.84.
    auto& f = sql.DataFormats;
    f.DateOrder = doYMD;
    f.DateSeparator = '-';
    f.TimeSeparator = ':';
    f.FourDigitYear = true;
    f.LeadingZerosInDate = true;
    f.DecimalSeparator = '.';
    // The common settings group thousands with '.', which is now the decimal sign.
    f.ThousandSeparator = 0;
}

std::optional<char> CsvSeparatorOfText(std::string_view text) {
    // Tested before the length, because "tab" has three characters and would fail the next check.
    // That check also turns away an empty text.
    if (SameText(text, "tab")) return '\t';
    if (text.size() != 1 || text == "\"" || text == "\r" || text == "\n") return std::nullopt;
    return text[0];
}

std::optional<TTarvexEncoding> EncodingOfText(std::string_view text) {
    if (SameText(text, "utf8")) return enUTF8;
    if (SameText(text, "ansi")) return enANSI;
    return std::nullopt;
}

std::optional<bool> JsonLinesOfText(std::string_view text) {
    // The result has three states: "0" gives an optional that holds false, which is not the same
    // as an empty one. Callers must test for a value before reading it.
    if (text == "0" || text == "1") return text == "1";
    return std::nullopt;
}

std::optional<TPdfPaper> PdfPaperOfText(std::string_view text) {
    if (SameText(text, "a4")) return ppA4;
    if (SameText(text, "a4-quer")) return ppA4Landscape;
    if (SameText(text, "letter")) return ppLetter;
    return std::nullopt;
}

void ApplyExportSettings(TExportComponents& components, const TSettingReader& read) {
    const auto value = [&](std::string_view name) {
        // A reader passed by the caller replaces the settings store for every setting; the store
        // is asked only when no reader was given.
        return read ? read(name) : ReadSetting(SettingsKey, name);
    };
    // Each setting read and checked; an empty one keeps the default.
    const auto apply = [&](std::string_view name, const auto& parse, const auto& set) {
        const std::string text = value(name);
        if (text.empty()) return;
        const auto parsed = parse(text);
        // Tests whether the optional is empty, not the value in it, so JSON Lines "0" passes and
        // sets false.
        if (!parsed)
            throw Error("Die Einstellung " + std::string(name) +
                        " hat den ungültigen Wert '"_cp1252 + text + "'");
        set(*parsed);
    };
    // The settings are applied one after another, so an Error leaves the earlier ones in place: a
    // bad encoding is raised after the separator has already been set.
    apply(SettingCsvSeparator, CsvSeparatorOfText,
          [&](char c) { components["csv"].Separator = c; });
    apply(SettingCsvEncoding, EncodingOfText,
          [&](TTarvexEncoding e) { components["csv"].Encoding = e; });
    apply(SettingJsonLines, JsonLinesOfText, [&](bool on) { components["json"].JSONLines = on; });
    apply(SettingPdfPaper, PdfPaperOfText,
          [&](TPdfPaper paper) { dynamic_cast<TTarvexToPDF&>(components["pdf"]).Paper = paper; });
}

void RunExport(TExportComponents& components, TResultTable& table, int index) {
    components.SetGeneratorTexts(kVersionText);
    // Must come after the rows are loaded, since it measures them, and before Execute, since
    // writers take field sizes from the widths.
    table.WidenFields();
    // The index is checked by items_.at, so the -1 of FindExportFormat ends in std::out_of_range;
    // callers have to handle -1 beforehand.
    components[index].Execute();
}

void RunExport(TExportComponents& components, TResultTable& table, std::string_view key) {
    // An unknown key raises Error here, before the table or any component is changed.
    RunExport(components, table, ExportFormatIndex(key));
}

} // namespace velquin
