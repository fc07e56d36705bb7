#pragma once

#include "export/automation/OleAuto.h"
#include "export/engine/Tarvex2Cell.h"

#include <string>
#include <vector>

namespace velquin {

// The file format SaveAs is asked for.
enum TMSExcelVersion {
    evExcelAuto,
    evExcel2,
    evExcel2FarEast,
    evExcel3,
    evExcel4,
    evExcel5,
    evExcel7,
    evExcel9597
};

// Fills one worksheet of a workbook through the spreadsheet application's
// automation interface ("Excel.Application") and has the application save
// the workbook under FileName. Walks the data engine itself.
class TTarvexToExcel : public TTarvexBaseComponent {
public:
    TTarvexToExcel();

    bool UseCurrentInstance = false;
    TMSExcelVersion ExcelVersion = evExcelAuto;
    std::string TemplateFile;

    // The column number format for a field type: "0" for whole numbers, ""
    // for dates and times, "@" (text) for everything else.
    virtual std::string GetFieldNumberFormat(TFieldType FieldType);

protected:
    void ExportData() override;
    void RunActionAfterExport() override;

private:
    // The lines joined by CR LF (no line break after the last).
    static std::string JoinedLines(const TStringList& lines);
    void FormatColumns(const OleObject& sheet);
    void WriteLines(const OleObject& sheet, const TStringList& lines, int firstRow);
    void WriteTitles(const OleObject& sheet, int row);
    int WriteRecords(const OleObject& sheet, int row);

    bool usedRunningInstance_ = false;
    std::unique_ptr<TFont> cellFont_;
};

// Builds a document through the word processor's automation interface
// ("Word.Application"): header lines become paragraphs, the rows one table,
// footer lines paragraphs after it; the application saves the document. The
// application instance is kept for later exports until the component goes.
class TTarvexToWord : public TTarvexToCellFile {
public:
    TTarvexToWord();
    ~TTarvexToWord() override;

    bool UseCurrentInstance = false;
    std::string TemplateFile;

protected:
    void OpenOutput(const std::string& Name) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void BeginData() override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;
    void ClosePart() override;

private:
    void AppendParagraph(const std::string& text, TAlignment alignment);
    void FillTableCell(TField* field, int row, int col, const std::string& text,
                       TAlignment alignment, const TFont* font, TColor color);

    OleObject word_;
    bool ownInstance_ = false;
    OleObject document_;
    std::string documentFile_;
    OleObject table_;
    bool dataBegun_ = false;
    int rows_ = 0, cols_ = 0;
    std::vector<int> widths_;
};

// The Word colour index of a colour (system colours resolved), 0 for a
// colour that has none.
int WordColorIndex(TColor Color);

enum TMSAccessVersion { avAuto, avAccess97, avAccess2000 };

// Writes the rows into a table of an Access database through the data
// access engine's automation interface (DAO). Walks the data engine itself.
class TTarvexToAccess : public TTarvexBaseComponent {
public:
    TTarvexToAccess();

    TMSAccessVersion MSAccessVersion = avAuto;
    bool UseCurrentInstance = false;

    // Dates and times through the standard date-time text, blobs as their
    // raw bytes, everything else as usual.
    void FieldToText(TField* Field, std::string& Text) override;

    // The DAO field type for a source field type (10, text, for unknown ones).
    static int DaoFieldType(TFieldType FieldType);

protected:
    void ExportData() override;

private:
    OleObject ObtainEngine();
    void DefineTable(const OleObject& db);
    void WriteRecords(const OleObject& recordset);
};

} // namespace velquin
