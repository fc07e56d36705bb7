#pragma once

#include "platform/StringList.h"

#include <string>
#include <string_view>

namespace velquin {

struct TStatementTexts {
    std::string Select; // the part after SELECT
    std::string From;   // the part after FROM
};

// The statements in statement.ini: sections NAMES, SELECT and FROM, one key
// per statement. Every operation reads or writes the file; nothing is cached.
class TStatementFile {
public:
    TStatementFile(); // statement.ini in the configuration directory
    explicit TStatementFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // One entry "key=name" per key of NAMES, in file order.
    TStringList Entries() const;
    // The key an entry stands for: its text before the first "=".
    static std::string EntryKey(std::string_view entry);

    bool Exists(std::string_view key) const;
    // The texts of a key, exactly as saved and whole, whatever their lines
    // and length; empty texts when missing.
    TStatementTexts Texts(std::string_view key) const;

    // A new statement under the smallest free key, with empty texts; returns
    // the key. Choosing the key and writing happen under one lock, so two
    // processes adding at once get different keys. A name with a line break
    // raises Error.
    std::string Add(std::string_view name);
    // Writes both texts of the key together.
    void Save(std::string_view key, const TStatementTexts& texts);
    // Removes the key from all three sections; a missing key changes nothing.
    void Delete(std::string_view key);

private:
    std::string fileName_;
};

} // namespace velquin
