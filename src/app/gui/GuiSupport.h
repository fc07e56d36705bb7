#pragma once

#include "platform/Ports.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace velquin::gui {

// Texts inside Velquin are Windows-1252; Qt wants Unicode.
QString ToQt(std::string_view text);
std::string FromQt(const QString& text);

// The application's title.
inline constexpr const char* kApplicationTitle = "Velquin";

// One message box as the application asks for it.
struct TMessageBoxRequest {
    std::string Caption;
    std::string Text;
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons = mbOKOnly;
};

// Every message box of the application passes through ShowMessageBox. With
// an answerer set (the GUI tests set one) the box is not shown: the answerer
// records it and gives the button pressed. Returns the previous answerer.
using TMessageBoxAnswerer = std::function<TModalResult(const TMessageBoxRequest&)>;
TMessageBoxAnswerer SetMessageBoxAnswerer(TMessageBoxAnswerer answerer);
TModalResult ShowMessageBox(const TMessageBoxRequest& request);

// The caption of a message box of the given kind ("Fehler", "Information", ...).
std::string MessageBoxCaption(TMsgDlgType type);

// The standard error box: an error that escaped an event handler, titled
// "Fehler", with the error symbol.
void ShowStandardError(const std::string& message);

// Runs an event handler; an error it raises goes to the standard error box.
void Guarded(const std::function<void()>& handler);
// The handler wrapped that way, for signal connections.
inline auto GuardedHandler(std::function<void()> handler) {
    return [handler = std::move(handler)] { Guarded(handler); };
}

// Starts a new instance of Velquin's own executable (no arguments) and ends
// this one. With a restarter set (the GUI tests set one) only that runs.
// Returns the previous restarter.
using TRestarter = std::function<void()>;
TRestarter SetRestarter(TRestarter restarter);
void RestartVelquin();

} // namespace velquin::gui
