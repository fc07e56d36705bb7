#pragma once

// The two ways a test runs an export: a writer run (one component over a table
// with a grid) and an application run (the format list's components with the
// application's settings). Both write by absolute paths into a temporary
// folder of their own, removed with the run; neither changes the current folder.

#include "app/core/ExportFormats.h"
#include "export/engine/ExportDS.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::test {

// The data formats and generator text a writer run takes: the component's
// own, or the ones the application gives its components.
enum class Formats { Component, Application };

// A writer of class W over a table with a grid, pointed at them the way the
// application points its components at the result table, writing the file
// `fileName` in its temporary folder.
template <class W> struct WriterRun {
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    W writer;

    explicit WriterRun(const std::string& fileName, Formats formats = Formats::Component) {
        writer.SetDBGrid(&source.Grid);
        writer.DataSet = &source.Table;
        writer.AnimatedStatus = false;
        writer.FileName = dir / fileName;
        if (formats == Formats::Application) UseApplicationFormats();
    }
    // Over the application's result table (text fields F1..Fn) with these rows.
    WriterRun(const std::string& fileName, int fields, const Rows& rows,
              Formats formats = Formats::Component)
        : WriterRun(fileName, formats) {
        FillResultTable(source.Table, fields, rows);
    }

    // Runs the export: the written file, or "FAILED: " and the message shown.
    std::string Run() {
        writer.Execute();
        if (writer.ExportState != xsDone) return "FAILED: " + LastBox();
        return ReadFile(writer.FileName);
    }
    // Runs the export, which must end done; the written file's path.
    std::string RunFile() {
        writer.Execute();
        EXPECT_EQ(writer.ExportState, xsDone) << LastBox();
        return writer.FileName;
    }
    // The text of the last message box; "" when none was shown.
    std::string LastBox() const {
        return desktop.Boxes().empty() ? std::string() : desktop.Boxes().back().text;
    }
    // One record of one text field, whose cell the handler shapes as a test
    // case needs (type, text, alignment, font).
    void OneCell(TGetCellParamsEvent shape) {
        FillResultTable(source.Table, 1, {{"x"}});
        writer.OnGetCellParams = std::move(shape);
    }

private:
    void UseApplicationFormats() {
        writer.KeyGenerator = "Velquin Version 1.0";
        auto& f = writer.DataFormats;
        f.DateSeparator = '.';
        f.TimeSeparator = ':';
        f.ThousandSeparator = '.';
        f.DecimalSeparator = ',';
        f.CurrencyString = "\x80";
        f.BooleanTrue = "True";
        f.BooleanFalse = "False";
    }
};

// The application's export of a result table: the table F1..Fn with the
// rows, and one component per format list entry with the application's
// settings, each writing its file below the run's temporary folder
// (`export/Export.PDF` and so on).
class AppRun {
public:
    AppRun(int fields, const Rows& rows);
    // As many fields as the first row has.
    explicit AppRun(const Rows& rows);
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    // Runs the format with this key as a run does; fails the test unless it
    // ends done. Export answers the file's path, Run its bytes.
    std::string Export(std::string_view key);
    std::string Run(std::string_view key);
    // The absolute path of the format's file.
    std::string Path(std::string_view key) const;

    FakeDesktop desktop;
    TempDir dir;
    TResultTable table;
    TExportComponents components{table};
};

// The application's export of a result the gateway described, loaded as a
// run with column names loads it, for the statement `statement`: one record
// of a date, a date-time, a time, a decimal(10,2) (-7.10), a bigint and a
// bigint unsigned beyond a double's digits, a text with leading zeros, an int
// and a double.
class DescribedRun {
public:
    explicit DescribedRun(const std::string& statement);
    DescribedRun(const DescribedRun&) = delete;
    DescribedRun& operator=(const DescribedRun&) = delete;

    // As AppRun::Export.
    std::string Export(std::string_view key);

    // The column names, and the record as a reader in an English locale
    // shows it: "31.01.2024", "31.01.2024 13:45:00", "13:45:00", "-7.10", ...
    static const std::vector<std::string> Names;
    static const std::vector<std::string> Shown;

    FakeDesktop desktop;
    TempDir dir;
    TResultTable table;
    TExportComponents components{table};
};

} // namespace velquin::test
