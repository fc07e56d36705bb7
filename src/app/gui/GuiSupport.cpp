/*
 * Converts texts between code page 1252 and Qt, shows message boxes and restarts the program.
 * ShowStandardError and Guarded end in ShowMessageBox, which asks an installed answerer first and
 * otherwise lets Exec run a real box. The answerer and the restarter are shared by the whole
 * process, and installing one hands back its predecessor.
 */
#include "app/gui/GuiSupport.h"

#include "platform/CodePage.h"
#include "platform/Error.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <exception>
#include <utility>
#include <vector>

namespace velquin::gui {

namespace {

// A static inside the function is made on first use, so it is ready whenever a caller needs it.
TMessageBoxAnswerer& Answerer() {
    static TMessageBoxAnswerer answerer;
    return answerer;
}

TRestarter& Restarter() {
    static TRestarter restarter;
    return restarter;
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The buttons with German captions whatever Qt translations are installed.
// Without a Cancel button the No button answers the Escape key.
TModalResult Exec(QMessageBox& box, TMsgDlgButtons buttons) {
    // Pairs each button with its result, because the return value of exec says nothing usable for
    // buttons added by caption.
    std::vector<std::pair<QPushButton*, TModalResult>> answers;
    auto add = [&](const char* caption, QMessageBox::ButtonRole role, TModalResult result) {
        QPushButton* b = box.addButton(ToQt(caption), role);
        answers.emplace_back(b, result);
        return b;
    };
    switch (buttons) {
    case mbOKOnly:
        box.setEscapeButton(add("OK", QMessageBox::AcceptRole, mrOk));
        break;
    case mbYesNo:
        add("&Ja", QMessageBox::YesRole, mrYes);
        box.setEscapeButton(add("&Nein", QMessageBox::NoRole, mrNo));
        break;
    case mbOKCancel:
        add("OK", QMessageBox::AcceptRole, mrOk);
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, mrCancel));
        break;
    }
    // The first button added answers the Enter key, so the order of the add calls above matters:
    // OK or Ja.
    box.setDefaultButton(answers.front().first);
    box.exec();
    for (const auto& [button, result] : answers)
        if (box.clickedButton() == button) return result;
    // Reached when the clicked button is none of those added.
    return mrCancel;
}

} // namespace

QString ToQt(std::string_view text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

std::string FromQt(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

TMessageBoxAnswerer SetMessageBoxAnswerer(TMessageBoxAnswerer answerer) {
    // After the swap the parameter holds the previous answerer, so a caller can put it back later.
    std::swap(Answerer(), answerer);
    return answerer;
}

std::string MessageBoxCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warnung";
    case mtError:
        return "Fehler";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        // Captions are code page 1252, where E4 is "ä"; ToQt converts them for display.
        return "Best\xE4tigen";
    case mtCustom:
        break;
    }
    return kApplicationTitle;
}

TModalResult ShowMessageBox(const TMessageBoxRequest& request) {
    // With an answerer installed no box is built and nothing waits for the user.
    if (Answerer()) return Answerer()(request);
    QMessageBox box(IconOf(request.Type), ToQt(request.Caption), ToQt(request.Text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    return Exec(box, request.Buttons);
}

void ShowStandardError(const std::string& message) {
    ShowMessageBox({MessageBoxCaption(mtError), message, mtError, mbOKOnly});
}

void Guarded(const std::function<void()>& handler) {
    try {
        // Only exceptions derived from std::exception are shown; others pass through to the
        // caller.
        handler();
    } catch (const std::exception& e) {
        ShowStandardError(e.what());
    }
}

TRestarter SetRestarter(TRestarter restarter) {
    std::swap(Restarter(), restarter);
    return restarter;
}

void RestartVelquin() {
    // An installed restarter replaces everything below, including the exit. Otherwise the new
    // process is started first, and if that fails the Error leaves this one running.
    if (Restarter()) return Restarter()();
    // The full path of the running executable, as /proc/self/exe names it.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {}))
        throw Error("Velquin kann nicht neu gestartet werden.");
    // Ends the event loop, so that exec in RunVelquin returns 0.
    QApplication::exit(0);
}

} // namespace velquin::gui
