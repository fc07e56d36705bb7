#include "app/core/ExportFormats.h"

#include "app/core/Version.h"
#include "export/automation/Tarvex2OLE.h"
#include "export/engine/Tarvex2CLP.h"
#include "export/engine/Tarvex2TXT.h"
#include "export/formats/Tarvex2BDE.h"
#include "export/formats/Tarvex2DBF.h"
#include "export/formats/Tarvex2DIF.h"
#include "export/formats/Tarvex2HTML.h"
#include "export/formats/Tarvex2LDIF.h"
#include "export/formats/Tarvex2PDF.h"
#include "export/formats/Tarvex2RTF.h"
#include "export/formats/Tarvex2SPSS.h"
#include "export/formats/Tarvex2SQL.h"
#include "export/formats/Tarvex2SYLK.h"
#include "export/formats/Tarvex2WKS.h"
#include "export/formats/Tarvex2XLS.h"
#include "export/formats/Tarvex2XML.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>

namespace velquin {

namespace {

constexpr std::array<TExportFormatInfo, kExportFormatCount> kFormats = {{
    {"pdf", "Acrobat (.pdf)", "TarvexToPDF1", "export/Export.PDF"},
    {"dbf", "DBase (.dbf)", "TarvexToDBF1", "export/Export.DBF"},
    {"html", "HTML (.htm)", "TarvexToHTML1", "export/Export.HTM"},
    {"ldif", "LDAP (.ldif)", "TarvexToLDIF1", "export/Export.LDIF"},
    {"dif", "LDIF (.dif)", "TarvexToDIF1", "export/Export.DIF"},
    {"wk1", "Lotus 1-2-3 (.wk1)", "TarvexToWKS1", "export/Export.WK1"},
    {"mdb", "MS Access (.mdb)", "TarvexToAccess1", "export/Export.MDB"},
    {"xls", "MS Excel (.xls)", "TarvexToXLS1", "export/Export.XLS"},
    {"excel", "MS Excel Mappe (.xls)", "TarvexToExcel1", "export/Export.XLS"},
    {"doc", "MS Word (.doc)", "TarvexToWord1", "export/Export.DOC"},
    {"paradox", "Paradox (.db)", "TarvexToBDE1", "export/Export"},
    {"wq1", "QuattroPro (.wq1)", "TarvexToQuattro1", "export/Export.WQ1"},
    {"rtf", "Rich Text (.rtf)", "TarvexToRTF1", "export/Export.RTF"},
    {"sav", "SPSS (.sav)", "TarvexToSPSS1", "export/Export.SAV"},
    {"sql", "SQL Script (.sql)", "SQL", "export/Export.SQL"},
    {"slk", "Symbolic Link (.slk)", "TarvexToSYLK1", "export/Export.SLK"},
    {"txt", "Text (.txt)", "TarvexToText1", "export/Export.TXT"},
    {"xml", "XML (.xml)", "TarvexToXML1", "export/Export.XML"},
    {"clipboard", "Zwischenablage", "TarvexToClipboard1", "export/Export.clip"},
}};

// Stands in for a format this build does not write yet: the export ends
// through the component's own error report.
class TUnavailableExport : public TTarvexBaseComponent {
public:
    explicit TUnavailableExport(std::string entry) : entry_(std::move(entry)) {}

protected:
    void ExportData() override {
        throw Error("Das Exportformat \"" + entry_ +
                    "\" ist in dieser Version nicht verf\xFCgbar.");
    }

private:
    std::string entry_;
};

// The application's settings of one export component; per-format settings
// follow in MakeComponent.
void ApplyCommonSettings(TTarvexBaseComponent& c, TResultTable& table,
                         const TExportFormatInfo& info) {
    c.Name = info.ComponentName;
    c.FileName = info.FileName;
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
    f.DateSeparator = '.';
    f.TimeSeparator = ':';
    f.FourDigitYear = true;
    f.LeadingZerosInDate = true;
    f.ThousandSeparator = '.';
    f.DecimalSeparator = ',';
    f.CurrencyString = "\x80";
    f.BooleanTrue = "True";
    f.BooleanFalse = "False";
}

// A component of class T with the application's common settings.
template <class T, class... Args>
std::unique_ptr<T> Make(TResultTable& table, int index, Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    ApplyCommonSettings(*c, table, kFormats[static_cast<size_t>(index)]);
    return c;
}

// Each format's component with the settings the application gives it.
std::unique_ptr<TTarvexBaseComponent> MakeComponent(TResultTable& table, int index) {
    switch (index) {
    case 0:
        return Make<TTarvexToPDF>(table, index);

    case 1:
        return Make<TTarvexToDBF>(table, index);

    case 2: {
        auto c = Make<TTarvexToHTML>(table, index);
        c->AddTitle = true;
        c->ExportStyle.SetStyle(esNormal);
        c->ExportStyle.OddColor = clBlack;
        c->ExportStyle.EvenColor = clBlack;
        c->HeaderFooterWithHTML = false;
        c->HTMLPattern.Clear();
        c->HTMLPattern.Add("<html>\r\n"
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
        return c;
    }

    case 3: {
        auto c = Make<TTarvexToLDIF>(table, index);
        c->ObjectClass = "organization";
        return c;
    }

    case 4:
        return Make<TTarvexToDIF>(table, index);

    case 5:
        return Make<TTarvexToWKS>(table, index);

    case 6:
        // Given no TableName, so every export ends with the component's message.
        return Make<TTarvexToAccess>(table, index);

    case 7: {
        auto c = Make<TTarvexToXLS>(table, index);
        c->ExportStyle.SetStyle(esNormal);
        c->ExportStyle.OddColor = clBlack;
        c->ExportStyle.EvenColor = clBlack;
        return c;
    }

    case 8:
    case 9: {
        std::unique_ptr<TTarvexBaseComponent> c;
        if (index == 8)
            c = Make<TTarvexToExcel>(table, index);
        else
            c = Make<TTarvexToWord>(table, index);
        c->ExportStyle.SetStyle(esNormal);
        c->ExportStyle.OddColor = clBlack;
        c->ExportStyle.EvenColor = clBlack;
        return c;
    }

    case 10: {
        auto c = Make<TTarvexToBDE>(table, index);
        c->TableType = ttParadox;
        return c;
    }

    case 11:
        return Make<TTarvexToQuattro>(table, index);

    case 12:
        return Make<TTarvexToRTF>(table, index);

    case 13:
        return Make<TTarvexToSPSS>(table, index);

    case 14: {
        auto c = Make<TTarvexToSQL>(table, index);
        c->AddCreateTable = false;
        c->CommitTerm = "COMMIT;";
        c->SQLQuote = '"';
        c->SQLTerm = ";";
        c->SQLTypes = TTarvexSQLTypes{};
        return c;
    }

    case 15:
        return Make<TTarvexToSYLK>(table, index);

    case 16: {
        auto c = Make<TTarvexToText>(table, index);
        c->RecordSeparator = "\r\n";
        c->Fixed = false;
        return c;
    }

    case 17: {
        auto c = Make<TTarvexToXML>(table, index);
        c->Format = xmlIE;
        c->GenerateXSL = false;
        c->XMLTags.RecordsTag = "RECORDS";
        c->XMLTags.RecordTag = "RECORD";
        c->XMLTags.RowTag = "ROW";
        return c;
    }

    case 18: {
        auto c = Make<TTarvexToClipboard>(table, index);
        c->RecordSeparator = "\r\n";
        c->Fixed = false;
        return c;
    }

    default:
        return Make<TUnavailableExport>(table, index,
                                        kFormats[static_cast<size_t>(index)].EntryText);
    }
}

} // namespace

const std::array<TExportFormatInfo, kExportFormatCount>& ExportFormatTable() {
    return kFormats;
}

int FindExportFormat(std::string_view keyOrIndex) {
    int index = -1;
    if (TryStrToInt(keyOrIndex, index))
        return index >= 0 && index < kExportFormatCount ? index : -1;
    for (int i = 0; i < kExportFormatCount; ++i)
        if (SameText(kFormats[static_cast<size_t>(i)].Key, keyOrIndex)) return i;
    return -1;
}

TResultTable::TResultTable() {
    ClientDataSet.Name = "ClientDataSet";
    DataSource.Name = "DataSource";
    DBGrid.Name = "DBGrid";
    DBGrid.DataSource = &DataSource;
    DBGrid.ReadOnly = true;
    DBGrid.Visible = false;
}

void TResultTable::DefineFields(int count) {
    ClientDataSet.FieldDefs.Clear();
    for (int i = 1; i <= count; ++i)
        ClientDataSet.FieldDefs.Add("F" + std::to_string(i), ftString, 15);
}

std::string TResultTable::ColumnMap() const {
    std::string map;
    for (int i = 1; i <= ClientDataSet.FieldDefs.Count(); ++i) {
        if (i > 1) map += ',';
        map += "$F" + std::to_string(i);
    }
    return map;
}

void TResultTable::WidenFields() {
    for (int i = 0; i < ClientDataSet.FieldCount(); ++i) {
        TField& f = ClientDataSet.Fields(i);
        const int width = std::clamp(ClientDataSet.MaxDataLength(i), 15, 255);
        f.SetSize(width);
        f.SetDisplayWidth(width);
    }
}

TExportComponents::TExportComponents(TResultTable& table) {
    for (int i = 0; i < kExportFormatCount; ++i)
        items_.push_back(MakeComponent(table, i));
}

void TExportComponents::SetGeneratorTexts(const std::string& versionText) {
    for (const auto& c : items_)
        c->KeyGenerator = c->Name == "SQL" ? "Velquin" : versionText;
}

void TExportComponents::SetOnProgress(const TTarvexProgress& handler) {
    for (const auto& c : items_)
        c->OnProgress = handler;
}

void RunExport(TExportComponents& components, TResultTable& table, int index) {
    components.SetGeneratorTexts(kVersionText);
    table.WidenFields();
    components[index].Execute();
}

} // namespace velquin
