#include "app/core/Statements.h"

#include "app/core/ConfigDir.h"
#include "platform/IniFile.h"
#include "platform/SysUtils.h"

#include <filesystem>
#include <set>

namespace velquin {

namespace {

constexpr std::string_view Names = "NAMES";
constexpr std::string_view Select = "SELECT";
constexpr std::string_view From = "FROM";

} // namespace

TStatementFile::TStatementFile() : fileName_((ConfigDirectory() / "statement.ini").string()) {}

TStatementFile::TStatementFile(std::string fileName) : fileName_(std::move(fileName)) {}

TStringList TStatementFile::Entries() const {
    TIniDocument doc = TIniFile(fileName_).Read();
    TStringList entries;
    for (const std::string& key : doc.ReadSection(Names))
        entries.Add(key + "=" + doc.ReadString(Names, key));
    return entries;
}

std::string TStatementFile::EntryKey(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

bool TStatementFile::Exists(std::string_view key) const {
    return TIniFile(fileName_).Read().ValueExists(Names, key);
}

TStatementTexts TStatementFile::Texts(std::string_view key) const {
    TIniDocument doc = TIniFile(fileName_).Read();
    return {doc.ReadString(Select, key), doc.ReadString(From, key)};
}

std::string TStatementFile::Add(std::string_view name) {
    EnsureParentDirectory(fileName_);
    std::string key;
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        std::set<std::string> used;
        for (const std::string& k : doc.ReadSection(Names))
            used.insert(LowerCase(k));
        int n = 0;
        while (used.count(IntToStr(n)))
            ++n;
        key = IntToStr(n);
        doc.WriteString(Names, key, name);
        doc.WriteString(Select, key, "");
        doc.WriteString(From, key, "");
        return true;
    });
    return key;
}

void TStatementFile::Save(std::string_view key, const TStatementTexts& texts) {
    EnsureParentDirectory(fileName_);
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        doc.WriteString(Select, key, texts.Select);
        doc.WriteString(From, key, texts.From);
        return true;
    });
}

void TStatementFile::Delete(std::string_view key) {
    if (!std::filesystem::exists(fileName_)) return; // nothing to remove
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        bool changed = doc.DeleteKey(Names, key);
        changed = doc.DeleteKey(Select, key) || changed;
        return doc.DeleteKey(From, key) || changed;
    });
}

} // namespace velquin
