#pragma once

#include "export/engine/ExportDS.h"
#include "support/ExportRun.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {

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

// Texts in the test's Windows-1252 and the readers' UTF-8.
std::string ToUtf8(const std::string& cp1252);

} // namespace velquin::test
