#pragma once

#include "app/core/ClientSettings.h"

#include <map>
#include <string>
#include <string_view>

namespace velquin {

// What the settings dialog shows and saves, by setting name: a text field
// for every text, the yes/no choices ("Ja" or "Nein") and the selected entry
// of each list (-1: none).
struct TSettingsDialogValues {
    std::map<std::string, std::string, std::less<>> Texts;
    std::map<std::string, bool, std::less<>> Checks;  // missing: the setting's default
    std::map<std::string, int, std::less<>> Selected; // missing: none
};

// Reads the dialog's values in the table's order: a yes/no choice is "Nein"
// only for a stored "0" (the default for the empty text), a list selects the
// entry whose index is the stored number (none for any other text). By
// default the values come from the settings store.
TSettingsDialogValues ReadSettingsDialogValues(const TSettingReader& read = {});
// Writes the values in the table's order: "0" for "Nein" and "1" for "Ja",
// a list's index or "-1". A text with a line break or NUL raises Error
// before anything is written; a refused write raises Error, the values before
// it written.
void WriteSettingsDialogValues(const TSettingsDialogValues& values);

} // namespace velquin
