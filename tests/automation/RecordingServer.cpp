/*
 * Answers automation calls from tables the test fills, so a writer can run without the real
 * application. CreateObject and GetActiveObject hand out a root object through Root. From there
 * Invoke turns each invocation into text, appends it to Calls and names the object it returns
 * after that text, so one record shows the whole chain that led to it. Trace and Matching read the
 * record back. Objects refer to the server without owning it, so it has to outlive them.
 */
#include "RecordingServer.h"

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <regex>

namespace velquin::test {

namespace {

class RecordedObject : public IDispatchObject {
public:
    RecordedObject(RecordingServer& server, std::string name)
        : server_(server), name_(std::move(name)) {}

    const std::string& Name() const { return name_; }

    OleVariant Invoke(const std::string& Member, OleInvokeKind Kind,
                      const std::vector<OleArg>& Args) override {
        // A put carries the assigned value as its last argument, so it needs at least one; only
        // the arguments before it are indexes. `.Value := "Kopf"` has one argument and no index,
        // and so gets no parentheses.
        const size_t indexCount = Kind == OleInvokeKind::Put ? Args.size() - 1 : Args.size();
        std::string expression = name_ + "." + Member;
        if (indexCount > 0) {
            expression += "(";
            for (size_t i = 0; i < indexCount; ++i) {
                if (i > 0) expression += ", ";
                if (!Args[i].Name.empty()) expression += Args[i].Name + ":=";
                expression += RecordingServer::Show(Args[i].Value);
            }
            expression += ")";
        }
        // Recorded before the failures are looked up, so an invocation that throws still leaves
        // its record.
        switch (Kind) {
        case OleInvokeKind::Put:
            server_.Calls.push_back("put " + expression +
                                    " := " + RecordingServer::Show(Args.back().Value));
            break;
        case OleInvokeKind::Call:
            server_.Calls.push_back("call " + expression);
            break;
        case OleInvokeKind::Get:
            server_.Calls.push_back("get " + expression);
            break;
        }
        // The full expression is tried before the bare member, so the more specific entry wins. A
        // failing SaveAs throws here, before its file is written.
        for (const auto& key : {expression, Member})
            if (auto f = server_.Failures.find(key); f != server_.Failures.end())
                throw Error(f->second);
        // Saving writes the file the application was given, as the real one does.
        if (Member == "SaveAs" && !Args.empty())
            WriteFile(Args[0].Value.AsString(), name_ + " saved");
        // A put returns before the answers are searched, so an answer for "Color" affects reading
        // it, not setting it.
        if (Kind == OleInvokeKind::Put) return {};
        for (const auto& key : {expression, Member})
            if (auto a = server_.Answers.find(key); a != server_.Answers.end()) return a->second;
        return OleVariant(std::make_shared<RecordedObject>(server_, expression));
    }

private:
    RecordingServer& server_;
    std::string name_;
};

// "Excel.Application" -> "Excel", "DAO.DBEngine.36" -> "DBEngine36".
std::string RootName(std::string progId) {
    if (const auto pos = progId.find(".Application"); pos != std::string::npos) progId.erase(pos);
    if (progId.rfind("DAO.", 0) == 0) progId.erase(0, 4);
    // The dots go last, because the prefix test above needs the one in "DAO.".
    std::erase(progId, '.');
    return progId;
}

} // namespace

OleObjectRef RecordingServer::Root(const std::string& progId) {
    // Created and attached instances share one count per identifier: the first is "Word", the
    // second "Word#2".
    const int n = ++instances_[progId];
    std::string name = RootName(progId);
    if (n > 1) name += "#" + std::to_string(n);
    return std::make_shared<RecordedObject>(*this, name);
}

OleObjectRef RecordingServer::CreateObject(const std::string& ProgId) {
    // A failed start is recorded but takes no instance number, as it throws before Root.
    if (auto u = Unavailable.find(ProgId); u != Unavailable.end()) {
        Calls.push_back("create " + ProgId + " -> failed");
        throw Error(u->second);
    }
    Calls.push_back("create " + ProgId);
    return Root(ProgId);
}

OleObjectRef RecordingServer::GetActiveObject(const std::string& ProgId) {
    if (!Running.count(ProgId)) {
        Calls.push_back("attach " + ProgId + " -> none");
        return nullptr;
    }
    Calls.push_back("attach " + ProgId);
    return Root(ProgId);
}

std::string RecordingServer::Show(const OleVariant& value) {
    switch (value.kind()) {
    case OleVariant::vtEmpty:
        return "Empty";
    case OleVariant::vtNull:
        return "Null";
    case OleVariant::vtBoolean:
        return value.AsBoolean() ? "True" : "False";
    case OleVariant::vtInteger:
        return std::to_string(value.AsInteger());
    case OleVariant::vtDouble:
        // Six decimals whatever the value: 0.5 reads "0.500000".
        return std::to_string(value.AsDouble());
    case OleVariant::vtString: {
        // The random part of a temporary file's name (".Export.XLS.a1B2c3").
        static const std::regex temporary(R"((/\.[^/]+\.)[A-Za-z0-9]{6}$)");
        return "\"" + std::regex_replace(value.AsString(), temporary, "$1XXXXXX") + "\"";
    }
    case OleVariant::vtBytes:
        return "Bytes(\"" + value.AsString() + "\")";
    case OleVariant::vtObject: {
        // A null object or one of another class fails the cast and reads "<object>".
        const auto* object = dynamic_cast<const RecordedObject*>(value.AsObject().get());
        return object ? object->Name() : "<object>";
    }
    case OleVariant::vtArray: {
        std::string text = "[";
        // Rows and columns count from 1; a 2 by 2 array reads "[[1, 2], [3, 4]]", one without rows
        // "[]".
        for (int r = 1; r <= value.Rows(); ++r) {
            text += r > 1 ? ", [" : "[";
            for (int c = 1; c <= value.Cols(); ++c)
                text += (c > 1 ? ", " : "") + Show(value.At(r, c));
            text += "]";
        }
        return text + "]";
    }
    }
    return "?";
}

std::string RecordingServer::Trace(const std::string& path) const {
    std::string text;
    for (const auto& line : Calls) {
        std::string l = line;
        // An empty path would be found at position 0 for ever, so it is skipped. The replacing is
        // done on a copy; Calls keeps the real folder.
        if (!path.empty())
            for (size_t p; (p = l.find(path)) != std::string::npos;)
                l.replace(p, path.size(), "<dir>");
        text += l + "\n";
    }
    return text;
}

std::vector<std::string> RecordingServer::Matching(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const auto& line : Calls)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

} // namespace velquin::test
