/*
 * Keeps statements in an ini file, with one key shared by several sections for the name, the two
 * SQL texts, parameter declarations, run marks and dialog values. Reading methods load the
 * document afresh, and writing methods change it inside one Modify callback, whose result says
 * whether anything changed. Since an ini line cannot hold every text, SQL goes through StoredText
 * and ReadText, while lists go through JoinItems and SplitItems; each pair must stay in step, as
 * files already written depend on it. Params combines the stored texts and declarations into what
 * a run needs.
 */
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

// These names are part of the file format; a changed one would leave existing entries unread.
constexpr std::string_view Names = "NAMES";
constexpr std::string_view Select = "SELECT";
constexpr std::string_view From = "FROM";
constexpr std::string_view ParamsSection = "PARAMS";
constexpr std::string_view LastRunSection = "LAST_RUN";
constexpr std::string_view DesktopValuesSection = "DESKTOP_VALUES";
// A schedule's mark is kept under "key@schedule".
constexpr char ScheduleSeparator = '@';

// A profile line holds neither line breaks nor blanks at its ends (reading
// trims them). A text with either is stored behind this mark, its backslashes,
// line breaks and trailing blanks escaped; no SQL text begins with the mark,
// so earlier files read as before. A text that does begin with it is escaped
// too.
constexpr std::string_view EscapedMark = "escaped:v1:";

// Covers control characters as well as the space; the cast keeps bytes from 0x80 up, such as
// umlauts in a single-byte code page, from counting as blank.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The test for empty comes first because front() and back() need at least one character.
bool NeedsEscape(std::string_view text) {
    return !text.empty() && (text.find_first_of("\r\n") != std::string_view::npos ||
                             IsBlank(text.front()) || IsBlank(text.back()) ||
                             text.starts_with(EscapedMark));
}

// Leading blanks need no escape, since the mark stands before them and they are no longer at the
// line's start. The text a, line feed, b, blank has kept = 3 and is stored as
// "escaped:v1:a\nb\x20".
std::string StoredText(std::string_view text) {
    if (!NeedsEscape(text)) return std::string(text);
    size_t kept = text.size(); // blanks from here on would be trimmed away
    while (kept > 0 && IsBlank(text[kept - 1]))
        --kept;
    std::string out(EscapedMark);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The backslash itself is doubled, so that a literal "\n" typed in the SQL is not read
        // back as a line break.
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

// Knows upper-case digits only, which is what the {:02X} of both writers produces; -1 marks
// anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ReadText(const TIniDocument& doc, std::string_view section, std::string_view key) {
    // Read whole: a FROM part cut short may still run, with the wrong rows.
    const std::string stored = doc.ReadString(section, key, std::string::npos);
    // Without the mark the text is returned untouched, so its backslashes are not taken for
    // escapes.
    if (!stored.starts_with(EscapedMark)) return stored;
    std::string text;
    for (size_t i = EscapedMark.size(); i < stored.size(); ++i) {
        const char c = stored[i];
        // At the end of the text next is '\0', which matches no escape, so a lone last backslash
        // is kept.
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

// A list of "name=value" items in one profile line: the items separated by
// ";", and in each value "%", ";", control characters and blanks at its ends
// written as %XX.
std::string JoinItems(const std::vector<std::string>& items) {
    std::string line;
    for (const std::string& item : items) {
        if (!line.empty()) line += ';';
        // For an item of blanks only, both searches give npos, so i < first holds throughout and
        // each blank is escaped.
        const size_t first = item.find_first_not_of(' ');
        const size_t last = item.find_last_not_of(' ');
        for (size_t i = 0; i < item.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(item[i]);
            // "%" has to be escaped along with ";", or a value containing "%3B" would come back as
            // ";". The item "plz:text=a;b " is written as "plz:text=a%3Bb%20".
            if (c == '%' || c == ';' || c < ' ' || (c == ' ' && (i < first || i > last)))
                line += fmt::format("%{:02X}", c);
            else
                line += item[i];
        }
    }
    return line;
}

std::vector<std::string> SplitItems(std::string_view line) {
    std::vector<std::string> items;
    // An empty line means no items; the loop below would make one empty item of it.
    if (line.empty()) return items;
    std::string item;
    // Runs one step past the end, so that the last item, which no ";" follows, is added too.
    // Decoded characters go straight into item, so a "%3B" never separates.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ';') {
            items.push_back(item);
            item.clear();
        } else if (line[i] == '%' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 &&
                   HexDigit(line[i + 2]) >= 0) {
            item += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
            i += 2;
        } else {
            item += line[i];
        }
    }
    return items;
}

std::map<std::string, std::string> ReadPairs(const TIniDocument& doc, std::string_view section,
                                             std::string_view key) {
    std::map<std::string, std::string> pairs;
    for (const std::string& item : SplitItems(doc.ReadString(section, key, std::string::npos))) {
        // Splits at the first "=", so a value may contain more of them. Items without one are
        // skipped, and a repeated name keeps its last value.
        const size_t equals = item.find('=');
        if (equals != std::string::npos) pairs[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return pairs;
}

// Key "3" with schedule "nacht" gives "3@nacht"; without a schedule it stays "3", the mark of the
// statement's own runs.
std::string MarkKey(std::string_view key, std::string_view schedule) {
    return schedule.empty() ? std::string(key)
                            : std::string(key) + ScheduleSeparator + std::string(schedule);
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

// An entry without "=" is returned whole, and further "=" in the name do no harm.
std::string TStatementFile::EntryKey(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

// NAMES alone decides: texts left under a key without a name do not make a statement.
bool TStatementFile::Exists(std::string_view key) const {
    return TIniFile(fileName_).Read().ValueExists(Names, key);
}

TStatementTexts TStatementFile::Texts(std::string_view key) const {
    // Both texts come from one read, so they match each other even if a Save happens in between.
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
        // Gaps are filled: with keys 0, 1 and 3 the new one is 2. The key of a deleted statement
        // can therefore come back.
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

// Add hands out freed keys again, so anything left here in PARAMS, LAST_RUN or DESKTOP_VALUES
// would pass to the next statement with this key. A new section kept per key must be cleared here
// too.
void TStatementFile::Delete(std::string_view key) {
    if (!std::filesystem::exists(fileName_)) return; // nothing to remove
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        bool changed = doc.DeleteKey(Names, key);
        // DeleteKey stands left of the ||; the other way round, an earlier success would skip the
        // deletion.
        changed = doc.DeleteKey(Select, key) || changed;
        changed = doc.DeleteKey(From, key) || changed;
        changed = doc.DeleteKey(ParamsSection, key) || changed;
        changed = doc.DeleteKey(DesktopValuesSection, key) || changed;
        // The separator is part of the prefix, so deleting "1" does not touch "10" or "10@nacht".
        const std::string scheduled = LowerCase(key) + ScheduleSeparator;
        for (const std::string& k : doc.ReadSection(LastRunSection))
            if (LowerCase(k) == LowerCase(key) || LowerCase(k).starts_with(scheduled))
                changed = doc.DeleteKey(LastRunSection, k) || changed;
        return changed;
    });
}

std::vector<TStatementParam> TStatementFile::DeclaredParams(std::string_view key) const {
    const TIniDocument doc = TIniFile(fileName_).Read();
    std::vector<TStatementParam> params;
    // Items are parsed one by one, so a bad declaration costs only itself and the others keep
    // their order.
    for (const std::string& item :
         SplitItems(doc.ReadString(ParamsSection, key, std::string::npos))) {
        try {
            params.push_back(ParseParamDeclaration(item));
        } catch (const Error&) {
            // A declaration edited by hand into nonsense: its mark is then a
            // text without a default, which a run asks for.
        }
    }
    return params;
}

void TStatementFile::SaveParams(std::string_view key, const std::vector<TStatementParam>& params) {
    std::vector<std::string> items;
    for (const TStatementParam& p : params)
        items.push_back(ParamDeclaration(p));
    EnsureParentDirectory(fileName_);
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        // Returns DeleteKey's own result, so clearing parameters that were never stored reports no
        // change.
        if (items.empty()) return doc.DeleteKey(ParamsSection, key);
        doc.WriteString(ParamsSection, key, JoinItems(items));
        return true;
    });
}

// The marks in the texts decide which parameters exist; stored declarations only add kind and
// default, and those no longer marked are ignored.
std::vector<TStatementParam> TStatementFile::Params(std::string_view key) const {
    const TStatementTexts texts = Texts(key);
    return ParamsOfTexts(texts.Select, texts.From, DeclaredParams(key));
}

std::optional<std::string> TStatementFile::LastRun(std::string_view key,
                                                   std::string_view schedule) const {
    const TIniDocument doc = TIniFile(fileName_).Read();
    const std::string markKey = MarkKey(key, schedule);
    // Absence must be nullopt, not an empty text: ResolveParams turns to the default only without
    // a mark and would refuse an empty one as a point in time.
    if (!doc.ValueExists(LastRunSection, markKey)) return std::nullopt;
    return doc.ReadString(LastRunSection, markKey);
}

// The time is stored as given and later evaluated as a zeitpunkt value, so it needs a form such as
// "2026-01-31 13:45:00".
void TStatementFile::SaveLastRun(std::string_view key, std::string_view schedule,
                                 std::string_view time) {
    EnsureParentDirectory(fileName_);
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        doc.WriteString(LastRunSection, MarkKey(key, schedule), time);
        return true;
    });
}

std::map<std::string, std::string> TStatementFile::LastRuns(std::string_view key) const {
    const TIniDocument doc = TIniFile(fileName_).Read();
    std::map<std::string, std::string> marks;
    const std::string lower = LowerCase(key);
    for (const std::string& k : doc.ReadSection(LastRunSection)) {
        const std::string lowerKey = LowerCase(k);
        if (lowerKey == lower)
            marks[""] = doc.ReadString(LastRunSection, k);
        else if (lowerKey.starts_with(lower + ScheduleSeparator))
            marks[k.substr(lower.size() + 1)] = doc.ReadString(LastRunSection, k);
    }
    return marks;
}

std::map<std::string, std::string> TStatementFile::DesktopValues(std::string_view key) const {
    return ReadPairs(TIniFile(fileName_).Read(), DesktopValuesSection, key);
}

// Names must hold no "=", since ReadPairs splits at the first one; values may. An empty map is
// written as an empty line, which SplitItems reads as no items.
void TStatementFile::SaveDesktopValues(std::string_view key,
                                       const std::map<std::string, std::string>& values) {
    std::vector<std::string> items;
    for (const auto& [name, value] : values)
        items.push_back(name + "=" + value);
    EnsureParentDirectory(fileName_);
    TIniFile(fileName_).Modify([&](TIniDocument& doc) {
        doc.WriteString(DesktopValuesSection, key, JoinItems(items));
        return true;
    });
}

} // namespace velquin
