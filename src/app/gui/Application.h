#pragma once

#include "app/gui/Windows.h"

#include <QApplication>
#include <chrono>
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

// The whole application: start-up, then the event loop until the main
// window closes. "--screenshot DIR" (not shown to users) saves a picture of
// every window into DIR instead.
int RunVelquin(TVelquinApplication& app);

} // namespace velquin::gui
