#pragma once

#include "app/core/ExportFormats.h"
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velquin::test {

using Rows = std::vector<std::vector<std::string>>;

// The application's export of a result table: a fresh current folder with an
// `export` folder, the result table F1..Fn, and the format list's components with
// the application's settings.
class AppExport {
public:
    AppExport(int fields, const Rows& rows);
    ~AppExport();
    AppExport(const AppExport&) = delete;
    AppExport& operator=(const AppExport&) = delete;

    // Runs the format with this key as a run does; fails the test unless it
    // is done. Returns the written file.
    std::string Run(std::string_view key);
    // The absolute path of the format's file.
    std::string Path(std::string_view key) const;

    FakeDesktop desktop;
    TempDir dir;
    TResultTable table;
    std::unique_ptr<TExportComponents> components;

private:
    std::filesystem::path previous_;
};

// A writer of class W over a grid table, writing into a temporary folder;
// no message boxes.
template <class W> struct WriterExport {
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    W writer;

    WriterExport(int fields, const Rows& rows, const std::string& fileName) {
        FillResultTable(source.Table, fields, rows);
        writer.SetDBGrid(&source.Grid);
        writer.DataSet = &source.Table;
        writer.AnimatedStatus = false;
        writer.Options.Exclude(soShowMessage);
        writer.FileName = dir / fileName;
    }
    // Runs the export; returns the written file, or the error text.
    std::string Run() {
        writer.Options.Include(soShowMessage);
        writer.Execute();
        writer.Options.Exclude(soShowMessage);
        if (writer.ExportState != xsDone)
            return "FAILED: " + (desktop.Boxes().empty() ? "" : desktop.Boxes().back().text);
        return ReadFile(writer.FileName);
    }
};

// A table with one text field NAME and one graphic field PIC holding the
// given picture files (an empty string for a null picture).
void FillPictureTable(TClientDataSet& table, const std::vector<std::string>& pictures);
// A small picture: `width` x `height`, each pixel a colour of its own.
TBitmap24 TestPicture(int width, int height);
// The same picture as a PNG file.
std::string TestPng();

// Lines of `text` (split at CR LF) that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);
// Number of times `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part);

// Runs a shell command; returns its exit status and puts its standard
// output into `out` when given.
int RunCommand(const std::string& command, std::string* out = nullptr);
// Whether a program is on the PATH.
bool HaveProgram(const std::string& name);
// The path of a read-back script in tests/readback.
std::string ReadbackScript(const std::string& name);
// A Windows-1252 text as Python's json.dumps(..., ensure_ascii=False) prints
// it after decoding: UTF-8 in double quotes, with JSON escapes.
std::string JsonQuote(const std::string& text);
// Single-quoted for the shell.
std::string ShellQuote(const std::string& text);

} // namespace velquin::test
