#pragma once

#include <QString>

namespace velquin::gui {

class TWindows;

// Saves a picture of every window (PNG files) into the folder: the splash
// window, the main window with its popup menu, the statement editor and the
// new-statement dialog, the three pages of the settings dialog, the run
// history, the log book and the About view, the progress window during a
// load and while it waits for the server, and the export's own progress
// window. Returns 0 when every picture was saved.
int TakeScreenshots(TWindows& windows, const QString& folder);

} // namespace velquin::gui
