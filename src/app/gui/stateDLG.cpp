/*
 * Collects a name and passes it to the statement editor. The button and Enter both end in
 * button_okClick, which closes the window only when AddStatement accepts the text, so a refused
 * name stays in the field to be corrected. The same dialog object is shown again for the next
 * statement, which is why its field is emptied on showing and not in the constructor.
 */
#include "app/gui/stateDLG.h"

#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "app/gui/stateeditor.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace velquin::gui {

TNewStateDialog::TNewStateDialog(TWindows& windows) : w_(windows) {
    setObjectName("NewStateDialog");
    setWindowTitle(ToQt("Name des neuen Statements"));
    MakeToolWindow(this, QSize(233, 57), Qt::WindowStaysOnTopHint);
    Bevel = new QFrame(this);
    Bevel->setObjectName("Bevel");
    Bevel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Bevel->setGeometry(8, 8, 137, 41);
    StateName = new QLineEdit(this);
    StateName->setObjectName("StateName");
    StateName->setGeometry(16, 16, 121, 21);
    button_ok = new QPushButton(ToQt("OK"), this);
    button_ok->setObjectName("button_ok");
    button_ok->setGeometry(152, 8, 75, 41);
    connect(button_ok, &QPushButton::clicked, this, GuardedHandler([this] { button_okClick(); }));
    // Enter in the name field confirms like OK.
    connect(StateName, &QLineEdit::returnPressed, this,
            GuardedHandler([this] { button_okClick(); }));
    CenterOnScreen(this);
}

void TNewStateDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window; a half-typed name survives those.
    if (!event->spontaneous()) StateName->clear();
}

void TNewStateDialog::button_okClick() {
    if (w_.QueryEdit->AddStatement(FromQt(StateName->text()))) close();
}

} // namespace velquin::gui
