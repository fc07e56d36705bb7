/*
 * Carries every row of the setting table between the store and the maps the dialog edits. Reading
 * files each text under Checks, Selected or Texts by the row's kind; DialogValueText turns it back
 * into the text to store, and both saving and SettingInUse rely on it. Saving collects all writes
 * first and performs them in a second pass.
 */
#include "app/core/SettingsDialog.h"

#include "app/core/Settings.h"

#include <utility>
#include <vector>

namespace velquin {

namespace {

std::string Read(const TSettingReader& reader, std::string_view name) {
    return reader ? reader(name) : ReadSetting(SettingsKey, name);
}

int IndexOf(const TSettingRow& row, std::string_view stored) {
    for (size_t i = 0; i < row.Choices.size(); ++i)
        if (row.Choices[i].Stored == stored) return static_cast<int>(i);
    return -1;
}

} // namespace

TSettingsDialogValues ReadSettingsDialogValues(const TSettingReader& reader) {
    TSettingsDialogValues v;
    for (const TSettingRow& row : SettingTable()) {
        std::string value = Read(reader, row.Name);
        const std::string name(row.Name);
        if (row.Kind == TSettingKind::Bool)
            v.Checks[name] = SettingIsOn(row, value);
        else if (row.Kind == TSettingKind::Choice)
            v.Selected[name] = IndexOf(row, value.empty() ? row.Default : value);
        else
            v.Texts[name] = std::move(value);
    }
    return v;
}

std::string DialogValueText(const TSettingRow& row, const TSettingsDialogValues& v) {
    if (row.Kind == TSettingKind::Bool) {
        auto it = v.Checks.find(row.Name);
        return (it != v.Checks.end() ? it->second : SettingIsOn(row, "")) ? "1" : "0";
    }
    if (row.Kind == TSettingKind::Choice) {
        auto it = v.Selected.find(row.Name);
        const int index = it != v.Selected.end() ? it->second : -1;
        if (index >= 0 && index < static_cast<int>(row.Choices.size()))
            return std::string(row.Choices[static_cast<size_t>(index)].Stored);
        // An index outside the choices counts as no selection. Only the Always fields store that
        // as "-1"; for the others the empty text stands for the default.
        return row.Field == TSettingField::Always ? "-1" : "";
    }
    auto it = v.Texts.find(row.Name);
    return it != v.Texts.end() ? it->second : std::string();
}

bool SettingInUse(const TSettingRow& row, const TSettingsDialogValues& v) {
    // The lookup is dereferenced directly, so the table must keep its result_transfer row.
    return !row.Name.starts_with("ftp_") ||
           DialogValueText(*FindSetting(SettingResultTransfer), v) != "http";
}

void WriteSettingsDialogValues(const TSettingsDialogValues& v) {
    // Every value is checked before the first is written.
    std::vector<std::pair<std::string_view, std::string>> writes;
    for (const TSettingRow& row : SettingTable()) {
        std::string value = DialogValueText(row, v);
        if (row.Field == TSettingField::Always) {
            CheckSettingValue(row.Name, value);
        } else {
            value = CheckedSettingText(row, value);
            // Compared by meaning: the empty text stands for the default.
            const std::string stored = ReadSetting(SettingsKey, row.Name);
            auto meaning = [&row](std::string_view text) {
                return std::string(text.empty() ? row.Default : text);
            };
            // A switch is compared as on or off because any stored text but "0" may mean yes and
            // need not equal "1". Other texts compare with the default filled in: with a default
            // of 600, typing 600 over an empty stored text counts as unchanged and is not written.
            if (row.Kind == TSettingKind::Bool ? SettingIsOn(row, value) == SettingIsOn(row, stored)
                                               : meaning(value) == meaning(stored))
                continue;
        }
        writes.emplace_back(row.Name, std::move(value));
    }
    for (const auto& [name, value] : writes)
        WriteSetting(SettingsKey, name, value);
}

} // namespace velquin
