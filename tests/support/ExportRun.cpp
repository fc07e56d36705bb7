#include "support/ExportRun.h"

#include "platform/CodePage.h"

#include <cstddef>

namespace velquin::test {

AppRun::AppRun(int fields, const Rows& rows) {
    std::filesystem::create_directory(dir.path() / "export");
    FillResultTable(table.ClientDataSet, fields, rows);
    // The format list's file names, below the run's folder instead of the current one.
    for (int i = 0; i < components.Count(); ++i)
        components[i].FileName = dir / ExportFormatTable()[static_cast<std::size_t>(i)].FileName;
}

AppRun::AppRun(const Rows& rows) : AppRun(static_cast<int>(rows.at(0).size()), rows) {}

std::string AppRun::Export(std::string_view key) {
    RunExport(components, table, key);
    EXPECT_EQ(components[key].ExportState, xsDone)
        << (desktop.Boxes().empty() ? "" : Cp1252ToUtf8(desktop.Boxes().back().text));
    return components[key].FileName;
}

std::string AppRun::Run(std::string_view key) {
    return ReadFile(Export(key));
}

std::string AppRun::Path(std::string_view key) const {
    return dir / ExportFormatTable()[static_cast<std::size_t>(ExportFormatIndex(key))].FileName;
}

} // namespace velquin::test
