#pragma once

#include "app/gui/Windows.h"

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace velquin::gui {

// The application object: Velquin's look (style, font, icon), and an error
// that escapes an event handler goes to the standard error box.
class TVelquinApplication : public QApplication {
public:
    TVelquinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

struct TStartupHooks {
    // The pause with the splash window on screen; a plain sleep by default.
    std::function<void(std::chrono::milliseconds)> Pause;
    // Told of the splash window and then of each of the six windows as it is made.
    std::function<void(QWidget*)> Created;
};

inline constexpr std::chrono::milliseconds SplashTime{1500};

// The start: the splash window for 1500 ms, then the six windows; the
// splash window is gone when this returns.
std::unique_ptr<TWindows> StartUp(const TStartupHooks& hooks = {});

// The folder the desktop entry starts Velquin in, below the home folder.
inline constexpr const char* kDataFolderName = "Velquin";

// Makes the data folder with import/ and export/ where missing and makes it
// the current folder. Its first making also stores the desktop's defaults
// (another run without a restart). A folder that cannot be made raises Error.
void EnterDataFolder(const std::filesystem::path& folder);

// The whole application: start-up, then the event loop until the main
// window closes. "--data-folder [DIR]" (the desktop entry's) runs it in DIR,
// by default ~/Velquin (EnterDataFolder). "--screenshot DIR" (not shown to
// users) saves a picture of every window into DIR instead.
int RunVelquin(TVelquinApplication& app);

} // namespace velquin::gui
