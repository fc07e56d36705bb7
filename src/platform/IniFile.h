#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velquin {

// The lines of one profile (INI) file, parsed. Section and key names compare
// without regard to ASCII letter case; blanks around names and values do not
// count. Lines that are neither a section head nor "key=value" are kept as
// they are but never read. Values are read as the rest of their line, cut to
// IniMaxValueLength characters; a value written with line breaks is written
// unchanged, so only its first line reads back.
class TIniDocument {
public:
    static constexpr size_t IniMaxValueLength = 2047;

    TIniDocument() = default;
    explicit TIniDocument(std::string_view text) { SetText(text); }

    // Lines end at LF, CR LF or a lone CR.
    void SetText(std::string_view text);
    // Every line followed by CR LF.
    std::string Text() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The empty text for a missing section or key. maxLength npos reads the
    // value whole.
    std::string ReadString(std::string_view section, std::string_view key,
                           size_t maxLength = IniMaxValueLength) const;
    // The keys of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Replaces the key's line, or adds it after the section's last key line; a
    // missing section is added at the end of the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Returns whether the key existed.
    bool DeleteKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string text;
        std::string section; // section the line belongs to (for a head: its own)
        bool head = false;
        std::string key; // empty unless a "key=value" line
    };
    static Line Parse(std::string text, const std::string& current);
    std::vector<Line>::const_iterator Find(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
};

// A profile file on disk. Every operation reads the file anew; nothing is
// cached. A missing file reads as empty and the first write creates it.
// With a line limit, a file holding a longer line is refused (Error naming
// the line) as soon as reading comes to it, for reads and writes alike.
// Writes replace the file atomically (temporary file in the same folder,
// flushed, then renamed over it) while holding an advisory lock on
// "<file>.lock", so two processes that write at once both keep their change.
class TIniFile {
public:
    // With createMode set, every write leaves the file with exactly that mode;
    // otherwise an existing file keeps its mode and a new one gets 0666 less
    // the process umask.
    explicit TIniFile(std::string fileName, std::optional<mode_t> createMode = std::nullopt,
                      size_t lineLimit = 0); // bytes without the line end; 0: none

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSection(std::string_view section) const;
    TIniDocument Read() const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);

    // One locked read-modify-write. The change returns false when it changed
    // nothing, which skips the write. A refused write raises Error
    // "In <full path> kann nicht geschrieben werden".
    void Modify(const std::function<bool(TIniDocument&)>& change);

private:
    [[noreturn]] void WriteRefused() const;

    std::string fileName_;
    std::optional<mode_t> createMode_;
    size_t lineLimit_;
};

} // namespace velquin
