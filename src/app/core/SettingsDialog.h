#pragma once

#include "app/core/ClientSettings.h"

#include <map>
#include <string>
#include <string_view>

namespace velquin {

// What the settings dialog shows and saves: a text field for every setting
// except the two choices, the basic-authentication choice ("Ja" or "Nein")
// and the selected entry of the proxy-type list.
struct TSettingsDialogValues {
    std::map<std::string, std::string, std::less<>> Texts; // by setting name
    bool BasicAuthentication = true;                       // "Ja"
    int ProxyTypeIndex = -1;                               // no entry selected
};

// The two settings the dialog shows as choices, not as text fields.
bool IsChoiceSetting(std::string_view name);

// Reads the nineteen values in their order: "Nein" only for a stored "0",
// the proxy-type entry whose index is the stored number (none for any other
// text). By default the values come from the settings store.
TSettingsDialogValues ReadSettingsDialogValues(const TSettingReader& read = {});
// Writes the nineteen values in their order: "0" for "Nein" and "1" for "Ja",
// the proxy-type index or "-1". A refused write raises Error; the values
// before it are written.
void WriteSettingsDialogValues(const TSettingsDialogValues& values);

} // namespace velquin
