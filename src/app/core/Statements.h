#pragma once

#include "app/core/StatementParams.h"
#include "platform/StringList.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

struct TStatementTexts {
    std::string Select; // the part after SELECT
    std::string From;   // the part after FROM
};

// The statements in statement.ini: sections NAMES, SELECT and FROM, one key
// per statement. A statement with parameters has their declarations in
// PARAMS, the marks of its last successful runs in LAST_RUN and the values
// last given in the desktop application in DESKTOP_VALUES; a statement
// without has no line there. Every operation reads or writes the file;
// nothing is cached.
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
    // Removes the key from every section; a missing key changes nothing.
    void Delete(std::string_view key);

    // The declared parameters of a key, in their order.
    std::vector<TStatementParam> DeclaredParams(std::string_view key) const;
    // Replaces them; none removes the key's line.
    void SaveParams(std::string_view key, const std::vector<TStatementParam>& params);
    // The parameters a run of the key needs (see ParamsOfTexts).
    std::vector<TStatementParam> Params(std::string_view key) const;

    // The start of the last successful run of the key: its own runs (schedule
    // empty) or those of one schedule; nullopt before the first.
    std::optional<std::string> LastRun(std::string_view key, std::string_view schedule = {}) const;
    void SaveLastRun(std::string_view key, std::string_view schedule, std::string_view time);
    // Every mark of the key: schedule (empty: its own runs) to time.
    std::map<std::string, std::string> LastRuns(std::string_view key) const;

    // The values last given in the desktop application's dialog.
    std::map<std::string, std::string> DesktopValues(std::string_view key) const;
    void SaveDesktopValues(std::string_view key, const std::map<std::string, std::string>& values);

private:
    std::string fileName_;
};

} // namespace velquin
