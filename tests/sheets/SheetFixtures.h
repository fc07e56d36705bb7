#pragma once

#include "export/engine/ExportDS.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin::test {

// Bytes from hex pairs ("0F 00 09 00").
std::string Hex(std::string_view pairs);

// The records of a BIFF, WK1 or WQ1 stream, each with its 4-byte header;
// a record that runs past the end fails the test.
std::vector<std::string> Records(const std::string& stream);
// The 16-bit record type of a record.
int RecordType(const std::string& record);

// A spreadsheet writer of class T over a table with a grid, pointed at them
// the way the application points its components at the result table, with
// the application's data formats and generator text.
template <class T> struct SheetExport {
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    T writer;

    explicit SheetExport(const std::string& fileName) {
        writer.SetDBGrid(&source.Grid);
        writer.DataSet = &source.Table;
        writer.AnimatedStatus = false;
        writer.Options.Exclude(soShowMessage);
        writer.KeyGenerator = "Velquin Version 1.0";
        writer.FileName = dir / fileName;
        auto& f = writer.DataFormats;
        f.DateSeparator = '.';
        f.TimeSeparator = ':';
        f.ThousandSeparator = '.';
        f.DecimalSeparator = ',';
        f.CurrencyString = "\x80";
        f.BooleanTrue = "True";
        f.BooleanFalse = "False";
    }
    // Exports and returns the file's bytes.
    std::string Run() {
        writer.Execute();
        EXPECT_EQ(writer.ExportState, xsDone);
        return ReadFile(writer.FileName);
    }
    // One record of one text field, whose cell the handler shapes as a test
    // case needs (type, text, alignment, font).
    void OneCell(TGetCellParamsEvent shape) {
        FillResultTable(source.Table, 1, {{"x"}});
        writer.OnGetCellParams = std::move(shape);
    }
};

// Sets a data cell's type, text and alignment from OnGetCellParams.
TGetCellParamsEvent CellAs(TCellType type, std::string text, TAlignment alignment = taLeftJustify);

// The texts every format must carry whole: umlauts, a 255-character text,
// and texts with semicolons, double quotes, commas, tabs and backslashes.
std::vector<std::string> HardTexts();

// A typed table: small and large integers, negative numbers, floats,
// currency, dates, times, date-times, booleans, an empty text and a row of
// nulls. Fields: SMALL INT BIG NEG FLOAT PRICE DAY AT STAMP FLAG NAME.
void FillTypedSheetTable(TClientDataSet& table);

} // namespace velquin::test
