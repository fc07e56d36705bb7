/*
 * Starts the application and runs it to its end. RunVelquin reads the command line, enters the
 * data folder if asked to, has StartUp show the splash window and make the others, and then either
 * takes screenshots or enters the event loop. The data folder is entered before any window is
 * made, so the windows start with the new current folder and any setting stored there.
 */
#include "app/gui/Application.h"

#include "app/core/Settings.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Screenshots.h"
#include "app/gui/splashscreen.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <exception>
#include <fmt/format.h>
#include <thread>

namespace velquin::gui {

TVelquinApplication::TVelquinApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows are laid out in pixels for this style and type size.
    setStyle(QStyleFactory::create("Fusion"));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);
    setWindowIcon(SvgIcon(":/pictures/velquin.svg", QSize(64, 64)));
    // Qt's own texts (a text field's context menu, ...) in German like Velquin's.
    auto* qtTexts = new QTranslator(this);
    // A failed load is no error; Qt's own texts then stay untranslated.
    if (qtTexts->load(QLocale(QLocale::German), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    setDesktopFileName("velquin");
    // Velquin ends when its main window closes, not when the last window does.
    setQuitOnLastWindowClosed(false);
}

bool TVelquinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // Qt does not support exceptions passing through its event loop, so they must be stopped
        // here.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowStandardError(e.what());
        return false;
    }
}

std::unique_ptr<TWindows> StartUp(const TStartupHooks& hooks) {
    auto splash = std::make_unique<TSplashForm>();
    splash->show();
    if (hooks.Created) hooks.Created(splash.get());
    QApplication::setApplicationName(kApplicationTitle);
    PumpPaintEvents(); // the window system maps the splash window
    splash->repaint();
    // The sleep blocks the event loop, so the splash window must have been painted by the lines
    // above.
    if (hooks.Pause)
        hooks.Pause(SplashTime);
    else
        std::this_thread::sleep_for(SplashTime);
    auto windows = std::make_unique<TWindows>(hooks.Created);
    splash->hide();
    return windows;
}

void EnterDataFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // Asked before the folders are made, because afterwards the answer would be lost; it decides
    // whether the default is stored at the end.
    const bool first = !std::filesystem::exists(folder, error);
    for (const char* sub : {"import", "export"})
        std::filesystem::create_directories(folder / sub, error);
    if (!error) std::filesystem::current_path(folder, error);
    if (error)
        throw Error(fmt::format("Der Datenordner {} kann nicht angelegt werden ({})",
                                Utf8ToCp1252(folder.string()), Utf8ToCp1252(error.message())));
    if (first) WriteSetting(SettingsKey, SettingMultipleRuns, "1");
}

int RunVelquin(TVelquinApplication& app) {
    const QStringList args = QApplication::arguments();
    // An index of -1 means the option is absent, and 0 is the program's own name.
    if (const qsizetype data = args.indexOf("--data-folder"); data > 0) {
        // A following "--" argument is the next option, not a folder: "--data-folder --screenshot
        // out" uses the default folder.
        const bool named = data + 1 < args.size() && !args[data + 1].startsWith("--");
        const QString folder =
            named ? args[data + 1] : QDir::home().filePath(QString(kDataFolderName));
        // A failure is shown in the error box, and the start then goes on.
        Guarded([&] { EnterDataFolder(folder.toStdString()); });
    }
    const qsizetype shot = args.indexOf("--screenshot");
    std::unique_ptr<TWindows> windows = StartUp();
    if (shot > 0 && shot + 1 < args.size()) return TakeScreenshots(*windows, args[shot + 1]);
    return app.exec();
}

} // namespace velquin::gui
