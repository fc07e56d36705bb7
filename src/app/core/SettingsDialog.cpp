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
        if (row.Field == TSettingField::None) continue;
        std::string value = Read(reader, row.Name);
        const std::string name(row.Name);
        if (row.Kind == TSettingKind::Bool)
            v.Checks[name] = SettingIsOn(row, value);
        else if (row.Kind == TSettingKind::Choice)
            v.Selected[name] = IndexOf(row, value);
        else
            v.Texts[name] = std::move(value);
    }
    return v;
}

void WriteSettingsDialogValues(const TSettingsDialogValues& v) {
    // Every value is checked before the first is written.
    std::vector<std::pair<std::string_view, std::string>> values;
    for (const TSettingRow& row : SettingTable()) {
        if (row.Field == TSettingField::None) continue;
        std::string value;
        if (row.Kind == TSettingKind::Bool) {
            auto it = v.Checks.find(row.Name);
            const bool on = it != v.Checks.end() ? it->second : SettingIsOn(row, "");
            if (row.Field == TSettingField::WhenChanged &&
                on == SettingIsOn(row, ReadSetting(SettingsKey, row.Name)))
                continue;
            value = on ? "1" : "0";
        } else if (row.Kind == TSettingKind::Choice) {
            auto it = v.Selected.find(row.Name);
            const int index = it != v.Selected.end() ? it->second : -1;
            value = index >= 0 && index < static_cast<int>(row.Choices.size())
                        ? std::string(row.Choices[static_cast<size_t>(index)].Stored)
                        : "-1";
        } else if (auto it = v.Texts.find(row.Name); it != v.Texts.end()) {
            value = it->second;
            CheckSettingValue(row.Name, value);
        }
        values.emplace_back(row.Name, std::move(value));
    }
    for (const auto& [name, value] : values)
        WriteSetting(SettingsKey, name, value);
}

} // namespace velquin
