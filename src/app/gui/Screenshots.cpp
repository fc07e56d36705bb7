/*
 * Walks through the application's windows in a fixed tour, puts sample content into some of them
 * and writes a PNG of each stop. It drives the real windows by triggering the main window's menu
 * actions, so they open the way a user opens them. Progress displays are staged by setting the
 * shared progress state directly, without a run. The steps build on each other: a window is
 * opened, pictured and put away before the next part starts, and a failed picture changes the
 * result but doesn't stop the tour.
 */
#include "app/gui/Screenshots.h"

#include "app/core/Version.h"
#include "app/gui/Controls.h"
#include "app/gui/TarvexProcess.h"
#include "app/gui/Windows.h"
#include "app/gui/mainframe.h"
#include "app/gui/historyframe.h"
#include "app/gui/scheduleframe.h"
#include "app/gui/processframe.h"
#include "app/gui/settingsframe.h"
#include "app/gui/splashscreen.h"
#include "app/gui/stateDLG.h"
#include "app/gui/stateeditor.h"
#include "app/gui/statusframe.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <chrono>
#include <cstdio>

namespace velquin::gui {

int TakeScreenshots(TWindows& w, const QString& folder) {
    bool ok = QDir().mkpath(folder);
    auto save = [&](QWidget* window, const char* name) {
        // Pending layout and paint events must run first, or the picture shows the window as it
        // was before the last change.
        QCoreApplication::processEvents();
        const QString file = QDir(folder).filePath(QString(name) + ".png");
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "%s cannot be written\n", file.toLocal8Bit().constData());
            ok = false;
        }
    };

    TSplashForm splash;
    splash.show();
    save(&splash, "splash");
    splash.hide();

    TForm1& main = *w.Form1;
    if (main.importBox->count() > 0) main.importBox->setCurrentIndex(0);
    // A position in the order of ExportFormatTable, from which the list is filled; reordering that
    // table changes which format is pictured.
    main.exportBox->setCurrentIndex(7);
    save(&main, "main");
    // popup() returns at once, where exec() would block until the menu closes and the picture
    // could never be taken.
    main.PopupMenu->popup(main.mapToGlobal(main.mainImage_popUp->geometry().bottomRight()));
    save(main.PopupMenu, "popup-menu");
    main.PopupMenu->hide();

    main.StatementEditorPop->trigger();
    save(w.QueryEdit.get(), "statement-editor");
    ShowWindow(w.NewStateDialog.get());
    w.NewStateDialog->StateName->setText("Bestellungen");
    save(w.NewStateDialog.get(), "new-statement");
    w.NewStateDialog->hide();
    w.QueryEdit->close();

    main.Einstellungen1->trigger();
    save(w.settingsForm.get(), "settings-web");
    w.settingsForm->PageControl->setCurrentIndex(1);
    save(w.settingsForm.get(), "settings-ftp");
    w.settingsForm->PageControl->setCurrentIndex(2);
    save(w.settingsForm.get(), "settings-export");
    w.settingsForm->close();

    main.Verlauf1->trigger();
    save(w.RunHistory.get(), "history");
    w.RunHistory->close();

    main.Zeitplaene1->trigger();
    save(w.Schedules.get(), "schedules");
    {
        const TStringList entries = w.Statements.Entries();
        // Lives in its own block, so the dialog is gone before its parent window closes; show()
        // instead of exec() keeps the tour running.
        TScheduleDialog dialog(w.Schedules.get(), {entries.begin(), entries.end()});
        dialog.NameField->setText("artikel-mittwoch");
        dialog.StatementBox->setCurrentIndex(1);
        dialog.FormatBox->setCurrentIndex(16);
        dialog.MailField->setText("lager@ihr-shop.example");
        dialog.RepeatBox->setCurrentIndex(2);
        dialog.WeekdayBox->setCurrentIndex(2);
        dialog.show();
        save(&dialog, "schedule-new");
    }
    w.Schedules->close();

    main.LogBuch1->trigger();
    save(w.Status.get(), "logbook");
    // The log book and the About view share the Status window, so it is closed only after both
    // pictures.
    main.AboutVelquin1->trigger();
    save(w.Status.get(), "about");
    w.Status->close();

    // A load at 57 of 120 records.
    w.Progress.Restart();
    for (int record = 1; record <= 57; ++record)
        w.Progress.AdvanceProgress(record, 120);
    w.Progress.SetPhase(TRunPhase::Loading);
    w.processForm->ShowNow();
    save(w.processForm.get(), "processing");
    // Waiting 12 s for the gateway's answer.
    w.Progress.Restart();
    w.Progress.SetPhase(TRunPhase::Waiting);
    // Moves the start of the phase 12 s into the past, so the next Tick finds a wait of that
    // length without the tour having to wait.
    w.Progress.State().PhaseStart -= std::chrono::seconds(12);
    w.Progress.Tick();
    save(w.processForm.get(), "waiting");
    w.Progress.State().ProgressMayClose = true;
    w.processForm->close();

    // Show disables the other visible windows; the Close after the picture enables them again.
    w.ProcessWindow().Show(kVersionText, "Exportiere... (57/120)", "&Abbruch", 0, 120, 57, true);
    save(w.ProcessWindow().Window(), "export-progress");
    w.ProcessWindow().Close();
    return ok ? 0 : 1;
}

} // namespace velquin::gui
