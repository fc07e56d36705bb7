#pragma once

#include "export/automation/AutomationServer.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velquin::test {

// An automation server that records every invocation and answers as a
// scripted object model would. Each object is named by the expression that
// produced it ("Excel.ActiveSheet.Columns(1)"); the record of an invocation
// is its kind and expression:
//   create Excel.Application              a new instance
//   attach Excel.Application -> none      GetActiveObject found nothing
//   call Excel.WorkBooks.Add(Template:="t.xlt")
//   get Excel.ActiveSheet.Cells(1, 1)
//   put Excel.ActiveSheet.Cells(1, 1).Value := "Kopf"
// A call or get returns the scripted answer for its expression (or, failing
// that, for its member name) or else a new object named by the expression.
class RecordingServer : public IAutomationServer {
public:
    std::vector<std::string> Calls;
    // Answers by expression ("Word.ActiveDocument.Content.End") or member ("Color").
    std::map<std::string, OleVariant> Answers;
    // Invocations that fail with the given message, by expression or member.
    std::map<std::string, std::string> Failures;
    // Identifiers with a running instance that GetActiveObject finds.
    std::set<std::string> Running;
    // Identifiers that cannot be started, with the server's message.
    std::map<std::string, std::string> Unavailable;

    OleObjectRef CreateObject(const std::string& ProgId) override;
    OleObjectRef GetActiveObject(const std::string& ProgId) override;

    // Forgets the records and the instance numbers (for a second run).
    void Reset() {
        Calls.clear();
        instances_.clear();
    }
    // The records joined by newlines, `path` replaced by "<dir>".
    std::string Trace(const std::string& path = {}) const;
    // The records that start with `prefix`.
    std::vector<std::string> Matching(const std::string& prefix) const;

    // The readable form of a value in a record.
    static std::string Show(const OleVariant& value);

private:
    OleObjectRef Root(const std::string& progId);
    std::map<std::string, int> instances_;
};

// Installs a recording server for the lifetime of the object.
struct RecordingServerScope {
    std::shared_ptr<RecordingServer> Server = std::make_shared<RecordingServer>();
    std::shared_ptr<IAutomationServer> Previous = SetAutomationServer(Server);
    ~RecordingServerScope() { SetAutomationServer(Previous); }
    RecordingServer* operator->() const { return Server.get(); }
};

// One automation writer over a table, talking to a recording server.
template <class Writer> struct AutomationRun {
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    RecordingServerScope server;
    std::unique_ptr<Writer> writer = std::make_unique<Writer>();

    // A result table of text fields F1..Fn holding `rows`.
    AutomationRun(const std::string& file, const Rows& rows, int fields) {
        FillResultTable(source.Table, fields, rows);
        Setup(file);
    }
    // The typed shop table.
    explicit AutomationRun(const std::string& file) {
        FillTypedTable(source.Table);
        Setup(file);
    }
    ~AutomationRun() { writer.reset(); } // while the recording server is in place

    // Runs the export; the records with the folder shown as "<dir>".
    std::string Run() {
        writer->Execute();
        return server->Trace(dir.path().string());
    }
    // The temporary file the application is asked to save into, as recorded.
    std::string SavedAs() const {
        return dir /
               ("." + std::filesystem::path(writer->FileName).filename().string() + ".XXXXXX");
    }

private:
    void Setup(const std::string& file) {
        writer->SetDBGrid(&source.Grid);
        writer->DataSet = &source.Table;
        writer->AnimatedStatus = false;
        writer->FileName = dir / file;
    }
};

} // namespace velquin::test
