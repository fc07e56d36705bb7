#include "app/core/Statements.h"

#include "app/core/ConfigDir.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/SysUtils.h"

#include <filesystem>
#include <fmt/format.h>
#include <set>

namespace velquin {

namespace {

constexpr std::string_view Names = "NAMES";
constexpr std::string_view Select = "SELECT";
constexpr std::string_view From = "FROM";

// A profile line holds neither line breaks nor blanks at its ends (reading
// trims them). A text with either is stored behind this mark, its backslashes,
// line breaks and trailing blanks escaped; no SQL text begins with the mark,
// so earlier files read as before. A text that does begin with it is escaped
// too.
constexpr std::string_view EscapedMark = "escaped:v1:";

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool NeedsEscape(std::string_view text) {
    return !text.empty() && (text.find_first_of("\r\n") != std::string_view::npos ||
                             IsBlank(text.front()) || IsBlank(text.back()) ||
                             text.starts_with(EscapedMark));
}

std::string StoredText(std::string_view text) {
    if (!NeedsEscape(text)) return std::string(text);
    size_t kept = text.size(); // blanks from here on would be trimmed away
    while (kept > 0 && IsBlank(text[kept - 1]))
        --kept;
    std::string out(EscapedMark);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (i >= kept)
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ReadText(const TIniDocument& doc, std::string_view section, std::string_view key) {
    // Read whole: a FROM part cut short may still run, with the wrong rows.
    const std::string stored = doc.ReadString(section, key, std::string::npos);
    if (!stored.starts_with(EscapedMark)) return stored;
    std::string text;
    for (size_t i = EscapedMark.size(); i < stored.size(); ++i) {
        const char c = stored[i];
        const char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
        if (c != '\\') {
            text += c;
        } else if (next == '\\' || next == 'r' || next == 'n') {
            text += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < stored.size() && HexDigit(stored[i + 2]) >= 0 &&
                   HexDigit(stored[i + 3]) >= 0) {
            text += static_cast<char>(HexDigit(stored[i + 2]) * 16 + HexDigit(stored[i + 3]));
            i += 3;
        } else {
            text += c; // not written by StoredText; kept as it stands
        }
    }
    return text;
}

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
    return {ReadText(doc, Select, key), ReadText(doc, From, key)};
}

std::string TStatementFile::Add(std::string_view name) {
    // A line break would start a line of its own, read as another statement.
    if (name.find_first_of("\r\n") != std::string_view::npos)
        throw Error("Der Name eines Statements darf keinen Zeilenumbruch enthalten");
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
        doc.WriteString(Select, key, StoredText(texts.Select));
        doc.WriteString(From, key, StoredText(texts.From));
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
