#include "app/gui/mainframe.h"

#include "app/core/ExportPath.h"
#include "app/core/SmtpMail.h"
#include "app/core/StatementEditor.h"
#include "app/core/Version.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "app/gui/paramdialog.h"
#include "app/gui/processframe.h"
#include "app/gui/settingsframe.h"
#include "app/gui/stateeditor.h"
#include "app/gui/statusframe.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <algorithm>

namespace velquin::gui {

namespace {

constexpr QRect kVersionPlace(3, 136, 166, 13);

// A drop-down list with an editable text field, as both lists of the window are.
QComboBox* MakeList(QWidget* parent, const char* objectName, const QRect& place) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setGeometry(place);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QAction* MakeItem(QMenu* menu, const char* objectName, const char* caption,
                  const QKeySequence& shortcut = {}) {
    QAction* item = menu->addAction(ToQt(caption));
    item->setObjectName(objectName);
    item->setShortcut(shortcut);
    return item;
}

} // namespace

TForm1::TForm1(TWindows& windows) : Workflow(windows.Log, windows.Progress, *this), w_(windows) {
    setObjectName("Form1");
    setWindowTitle(ToQt("Velquin"));
    // A window of its own, so the desktop lists it; like a tool window it
    // has no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(351, 150);

    mainImage_Background =
        new TImage(this, "mainImage_Background", ":/pictures/main-background.svg", rect());
    Label_Version = MakeLabel(this, "Label_Version", {}, kVersionPlace);
    mainImage_popUp =
        new TImage(this, "mainImage_popUp", ":/pictures/popup-mark.svg", QRect(8, 8, 22, 22));
    mainImage_popUp->setCursor(Qt::PointingHandCursor);
    mainImage_popUp->setToolTip(
        ToQt("Klicken Sie mit der rechten Maustaste um das popUP Fenster zu öffnen"_cp1252));
    importBox = MakeList(this, "importBox", QRect(8, 48, 121, 21));
    button_eye = new TImage(this, "button_eye", ":/pictures/eye.svg", QRect(136, 34, 78, 80));
    button_eye->setCursor(Qt::PointingHandCursor);
    exportBox = MakeList(this, "exportBox", QRect(224, 48, 121, 21));
    // The list is too narrow for the longer entries ("MS Excel (.xls)" and
    // "MS Excel Mappe (.xls)" look alike cut off): each entry and the field
    // carry the full text as their tooltip.
    for (const TExportFormatInfo& format : ExportFormatTable()) {
        exportBox->addItem(ToQt(format.EntryText));
        exportBox->setItemData(exportBox->count() - 1, ToQt(format.EntryText), Qt::ToolTipRole);
    }
    connect(exportBox, &QComboBox::currentTextChanged, exportBox, &QWidget::setToolTip);
    exportBox->setCurrentIndex(-1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    StatementEditorPop = MakeItem(PopupMenu, "StatementEditorPop", "Statement Editor",
                                  QKeySequence(Qt::CTRL | Qt::Key_S));
    LogBuch1 = MakeItem(PopupMenu, "LogBuch1", "LogBuch", QKeySequence(Qt::CTRL | Qt::Key_L));
    AboutVelquin1 = MakeItem(PopupMenu, "AboutVelquin1", "About Velquin", QKeySequence(Qt::Key_F1));
    N1 = PopupMenu->addSeparator();
    N1->setObjectName("N1");
    Einstellungen1 = MakeItem(PopupMenu, "Einstellungen1", "Einstellungen");
    // The shortcuts work while the main window is active, menu closed or not.
    addActions(PopupMenu->actions());

    connect(StatementEditorPop, &QAction::triggered, this,
            GuardedHandler([this] { StatementEditorPopClick(); }));
    connect(LogBuch1, &QAction::triggered, this, GuardedHandler([this] { LogBuch1Click(); }));
    connect(AboutVelquin1, &QAction::triggered, this,
            GuardedHandler([this] { AboutVelquin1Click(); }));
    connect(Einstellungen1, &QAction::triggered, this,
            GuardedHandler([this] { Einstellungen1Click(); }));
    for (QWidget* owner : {static_cast<QWidget*>(this), static_cast<QWidget*>(mainImage_popUp)}) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this,
                [this, owner](const QPoint& p) { OpenPopupMenu(owner, p); });
    }

    // User changes only: picking an entry or typing into the text field.
    connect(importBox, &QComboBox::activated, this, GuardedHandler([this] { importBoxChange(); }));
    connect(importBox->lineEdit(), &QLineEdit::textEdited, this,
            GuardedHandler([this] { importBoxChange(); }));
    connect(exportBox, &QComboBox::activated, this, GuardedHandler([this] { exportBoxChange(); }));
    connect(exportBox->lineEdit(), &QLineEdit::textEdited, this,
            GuardedHandler([this] { exportBoxChange(); }));
    button_eye->OnClick = [this] { Guarded([this] { button_eyeClick(); }); };

    CenterOnScreen(this);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    Guarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    QApplication::exit(0); // closing the main window ends Velquin
}

void TForm1::FormShow() {
    VersionText = kVersionText;
    Label_Version->setText(ToQt(VersionText));
    FillImportBox();
    Workflow.FirstShow(); // flags and progress set back, the settings applied
    UseSmtpMailWhenConfigured();
}

void TForm1::FillImportBox() {
    importEntries_ = w_.Statements.Entries();
    importBox->clear();
    for (const std::string& entry : importEntries_)
        importBox->addItem(ToQt(entry));
    importBox->setCurrentIndex(-1);
}

void TForm1::importBoxChange() {
    Workflow.StatementChosen = true;
}

void TForm1::exportBoxChange() {
    Workflow.FormatChosen = true;
}

void TForm1::button_eyeClick() {
    TWindows::TRunScope running(w_);
    Workflow.ExportIndex = SelectedIndex(*exportBox);
    const int statement = SelectedIndex(*importBox);
    const bool chosen = statement >= 0 && statement < importEntries_.Count();
    const std::string name =
        chosen ? importEntries_[statement].substr(
                     TStatementFile::EntryKey(importEntries_[statement]).size() + 1)
               : std::string();
    if (const std::string pattern = ExportPathSetting(); !pattern.empty() &&
        Workflow.StatementChosen && Workflow.FormatChosen && Workflow.ExportIndex >= 0 &&
        chosen) {
        const TExportNames names{name, Workflow.ExportIndex, LocalNow()};
        try {
            UseExportFile(Workflow.Components[Workflow.ExportIndex],
                          ExpandExportPath(pattern, names));
        } catch (const Error& e) {
            w_.Log.AddLogLine(std::string("Fehler: ") + e.what());
            return ShowRunFailed(true);
        }
    }
    const std::string key = chosen ? TStatementFile::EntryKey(importEntries_[statement]) : "";
    try {
        if (!AskRunParams(this, w_.Statements, key, name, Workflow)) return;
    } catch (const Error& e) {
        w_.Log.AddLogLine(std::string("Fehler: ") + e.what());
        return ShowRunFailed(true);
    }
    Workflow.ColumnNames = ColumnNamesSetting();
    Workflow.ResultName = name;
    Workflow.Run(SelectedStatementTexts(w_.Statements, importEntries_, statement));
    FinishParamRun(w_.Statements, key, Workflow);
}

void TForm1::StatementEditorPopClick() {
    w_.Log.AddLogLine("Starte Statement-Editor");
    ShowWindow(w_.QueryEdit.get());
}

void TForm1::LogBuch1Click() {
    w_.Status->OpenLogBook();
}

void TForm1::AboutVelquin1Click() {
    w_.Status->OpenAbout();
}

void TForm1::Einstellungen1Click() {
    w_.Log.AddLogLine("Lade Einstellungen");
    ShowWindow(w_.settingsForm.get());
}

void TForm1::OpenPopupMenu(QWidget* from, const QPoint& position) {
    PopupMenu->popup(from->mapToGlobal(position));
}

void TForm1::ShowProgressWindow() {
    w_.processForm->ShowNow();
}

void TForm1::CloseProgressWindow() {
    w_.processForm->close();
}

void TForm1::RepaintProgressWindow() {
    PaintNow(w_.processForm.get());
}

void TForm1::ShowRunFailed(bool failed) {
    const QString text = ToQt(failed ? "Fehler – siehe LogBuch (Strg+L)"_cp1252 : VersionText);
    Label_Version->setText(text);
    // The pointer to the log book is wider than the version's place; it takes
    // the room it needs to the right, below the eye.
    Label_Version->resize(
        std::max(kVersionPlace.width(), Label_Version->fontMetrics().horizontalAdvance(text)),
        kVersionPlace.height());
}

void TForm1::DisableInputs() {
    importBox->setEnabled(false);
    exportBox->setEnabled(false);
    button_eye->setEnabled(false);
}

} // namespace velquin::gui
