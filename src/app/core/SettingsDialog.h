#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/Settings.h"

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

// The text a setting would be stored with, from the values as they stand
// (a choice's stored text, "1" or "0", the text; the nineteen's list "-1"
// for none).
std::string DialogValueText(const TSettingRow& row, const TSettingsDialogValues& values);

// Whether the setting counts with the values as they stand: the FTP settings
// (ftp_...) do not while the result comes over HTTP (result_transfer http);
// the dialog shows them greyed.
bool SettingInUse(const TSettingRow& row, const TSettingsDialogValues& values);

// Reads the values of every setting in the table's order: a yes/no choice is
// "Nein" only for a stored "0" (the default for the empty text), a list
// selects the entry whose index is the stored number (its default's for the
// empty text, none for any other). By default the values come from the
// settings store.
TSettingsDialogValues ReadSettingsDialogValues(const TSettingReader& read = {});
// Writes the values in the table's order: the nineteen of the Part's pages
// always ("0" for "Nein" and "1" for "Ja", a list's index or "-1"); every
// other one only when it changed, so a file saved before it existed stays as
// it was. A text with a line break or NUL is refused
// for every one; the others are checked too: a value the setting does not allow raises
// Error naming what is allowed, and nothing is written. A refused write
// raises Error; the values before it are written.
void WriteSettingsDialogValues(const TSettingsDialogValues& values);

} // namespace velquin
