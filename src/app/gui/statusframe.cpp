/*
 * Shows either the program's log or the About text in one window. The text field mirrors w_.Log
 * through two callbacks, so both views are filled by adding lines to the log and emptied by
 * clearing it. Which view is open is kept in the two mark images: each Open method shows its own,
 * and closeEvent reads and hides them. An Open method therefore closes a visible window first and
 * sets the title and mark afterwards.
 */
#include "app/gui/statusframe.h"

#include "app/core/Version.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "platform/Cp1252Literal.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

namespace velquin::gui {

// OpenAbout adds these one by one to the log, so an empty string becomes a blank line in the view.
// The array size is repeated in the header and has to change with the number of lines.
const std::array<const char*, 22> AboutLines = {
    kVersionText,
    "",
    "Geschrieben vom Velquin-Team",
    "(https://forum.example.org/velquin)",
    "",
    "Velquin darf frei kopiert und weitergegeben werden.",
    "",
    "Velquin ist vollständig und kostenlos."_cp1252,
    "",
    "Der Programmierer ist ständig dabei das Programm Velquin zu erweitern und verbessern."_cp1252,
    "",
    "",
    "Hier bekommen Sie immer die aktuellen Updates:",
    "https://velquin.example.org/",
    "",
    "Besonderen Dank an den ersten Tester aus unserer Gemeinschaft!",
    "",
    "Besuchen Sie auch unseren Sponsor:",
    "",
    "https://sponsor.example.org/",
    "",
    "Vielen Dank!",
};

TStatus::TStatus(TWindows& windows) : w_(windows) {
    setObjectName("Status");
    MakeToolWindow(this, QSize(400, 200));
    StatusImage = new TImage(this, "StatusImage", ":/pictures/status-background.svg", rect());
    StatusMemo = new QPlainTextEdit(this);
    StatusMemo->setObjectName("StatusMemo");
    StatusMemo->setGeometry(36, 24, 200, 88);
    StatusMemo->setReadOnly(true);
    StatusMemo->setFrameShape(QFrame::NoFrame);
    StatusMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines (an error with its cause, a path) are shown whole: wrapped,
    // a word longer than the field anywhere, and the line under the pointer
    // as its tooltip.
    StatusMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    StatusMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The viewport, not the text field itself, receives the tooltip events, so the filter has to
    // sit there.
    StatusMemo->viewport()->installEventFilter(this);
    StatusImage_Debug =
        new TImage(this, "StatusImage_Debug", ":/pictures/logbook-mark.svg", QRect(8, 152, 98, 44));
    StatusImage_About =
        new TImage(this, "StatusImage_About", ":/pictures/about-mark.svg", QRect(8, 152, 93, 35));
    StatusImage_Debug->hide();
    StatusImage_About->hide();

    // The text field shows the log book, also the lines written before it existed.
    for (const std::string& line : w_.Log.Lines())
        StatusMemo->appendPlainText(ToQt(line));
    // From here on each new log line is appended as it comes; the loop above has caught up with
    // the earlier ones.
    w_.Log.OnLineAdded = [this](const std::string& line) {
        StatusMemo->appendPlainText(ToQt(line));
    };
    w_.Log.OnCleared = [this] { StatusMemo->clear(); };
    CenterOnScreen(this);
}

TStatus::~TStatus() {
    // Both callbacks capture this window, while the log can go on receiving lines after it is
    // gone.
    w_.Log.OnLineAdded = nullptr;
    w_.Log.OnCleared = nullptr;
}

bool TStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusMemo->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is relative to the viewport, as cursorForPosition expects. A block
        // is one whole log line, even when it is wrapped over several rows.
        const QString line = StatusMemo->cursorForPosition(help->pos()).block().text();
        if (line.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), line, StatusMemo->viewport());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TStatus::OpenLogBook() {
    // closeEvent hides the old mark and empties the title, so it has to run before the new ones
    // are set. Coming from the About view it also clears the log.
    if (isVisible()) close();
    setWindowTitle(ToQt("Velquin - LogBuch"));
    StatusImage_Debug->show();
    w_.Log.AddLogLine("Starte LogBuch");
    ShowWindow(this);
}

void TStatus::OpenAbout() {
    if (isVisible()) close();
    setWindowTitle(ToQt("Velquin - About"));
    StatusImage_About->show();
    w_.Log.Clear(); // the log book written so far is gone
    for (const char* line : AboutLines)
        w_.Log.AddLogLine(line);
    StatusMemo->moveCursor(QTextCursor::Start); // the text is read from its first line
    ShowWindow(this);
}

void TStatus::closeEvent(QCloseEvent* event) {
    // isHidden asks for the mark's own state, so it tells the view apart whether or not the window
    // is on screen.
    if (!StatusImage_About->isHidden()) {
        StatusImage_About->hide();
        // The About text lies in the log itself and would otherwise turn up in the next log book.
        w_.Log.Clear();
    } else {
        StatusImage_Debug->hide();
    }
    setWindowTitle({});
    event->accept();
}

} // namespace velquin::gui
