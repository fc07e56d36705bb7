#pragma once

#include "export/engine/ExportDS.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {

// A writer of class T over a grid, the way the application wires its
// components, writing into a temporary folder.
template <class T> struct GridExport {
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    T writer;

    explicit GridExport(const std::string& fileName) {
        writer.SetDBGrid(&source.Grid);
        writer.DataSet = &source.Table;
        writer.AnimatedStatus = false;
        writer.FileName = dir / fileName;
    }
    // Runs the export and returns the file, or fails the test with the
    // message the component showed.
    std::string Run() {
        writer.Execute();
        if (writer.ExportState != xsDone) return "FAILED: " + LastBox();
        return ReadFile(writer.FileName);
    }
    std::string LastBox() const {
        return desktop.Boxes().empty() ? std::string() : desktop.Boxes().back().text;
    }
};

// The application's result table (text fields F1..Fn) with the given rows.
template <class T> struct ResultExport : GridExport<T> {
    ResultExport(const std::string& fileName, int fields,
                 const std::vector<std::vector<std::string>>& rows)
        : GridExport<T>(fileName) {
        FillResultTable(this->source.Table, fields, rows);
    }
};

// A writer of class T over a plain engine without records and with the
// given columns (name, width): the file's structure alone.
template <class T> struct ColumnsOnly {
    FakeDesktop desktop;
    TempDir dir;
    TTarvexCustomDataEngine engine;
    T writer;
    explicit ColumnsOnly(const std::vector<std::pair<std::string, int>>& columns) {
        writer.ColumnSource = csDataEngine;
        writer.DataEngine = &engine;
        writer.AnimatedStatus = false;
        writer.FileName = dir / "columns";
        for (const auto& [name, width] : columns) {
            auto& c = writer.Columns.Add();
            c.FieldName = name;
            c.Width = width;
        }
    }
    // The file written; "" when the run left none.
    std::string Run() {
        writer.Execute();
        return std::filesystem::exists(writer.FileName) ? ReadFile(writer.FileName) : "";
    }
};

// A program run through the shell: its exit code and standard output
// (standard error goes to the test's output).
struct CommandResult {
    int rc;
    std::string out;
};
CommandResult RunCommand(const std::string& command);

// Fails the test unless the program is installed.
bool HaveProgram(const std::string& name);

// The path of a read-back helper in the source tree.
std::string ReadBackScript(const std::string& name);

// Texts in the test's Windows-1252 and the readers' UTF-8.
std::string ToUtf8(const std::string& cp1252);

} // namespace velquin::test
