/*
 * Edits the SELECT and FROM texts and the parameters of stored statements. editor_ holds the list,
 * the selection and the texts; ShowEditor refills all widgets from it, ShowFields just the fields,
 * and button_saveClick writes them back. AskToSaveChanges compares the memos with the texts last
 * loaded or saved, so it has to run before the selection moves. New names arrive from the separate
 * dialog through AddStatement.
 */
#include "app/gui/stateeditor.h"

#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "app/gui/mainframe.h"
#include "app/gui/paramtable.h"
#include "app/gui/stateDLG.h"
#include "platform/Cp1252Literal.h"
#include "platform/SysUtils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace velquin::gui {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption,
                        const char* picture, const QRect& place) {
    auto* button = new QPushButton(SvgIcon(picture, QSize(16, 16)), ToQt(caption), parent);
    button->setObjectName(objectName);
    button->setGeometry(place);
    // Buttons in a QDialog are auto-default, so the focused one would take over Enter; with that
    // off, Enter stays with button_neu, the one made default in the constructor.
    button->setAutoDefault(false);
    return button;
}

QLabel* PartLabel(QWidget* parent, const char* objectName, const char* text, QPoint at) {
    QLabel* label = MakeLabel(parent, objectName, ToQt(text), QRect(at, QSize(50, 15)));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet("color: #008000");
    return label;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* objectName, const QRect& place) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(objectName);
    memo->setGeometry(place);
    memo->setFrameStyle(QFrame::Box | QFrame::Plain);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// A field's text with the line ends the statement file uses, and back.
std::string MemoText(const QPlainTextEdit* memo) {
    // The memo separates lines with a bare "\n", so "a\nb" leaves here as "a\r\nb"; SetMemoText
    // undoes exactly this.
    return StringReplaceAll(FromQt(memo->toPlainText()), "\n", "\r\n");
}
void SetMemoText(QPlainTextEdit* memo, const std::string& text) {
    memo->setPlainText(ToQt(StringReplaceAll(text, "\r\n", "\n")));
}

} // namespace

TQueryEdit::TQueryEdit(TWindows& windows) : w_(windows), editor_(windows.Statements) {
    setObjectName("QueryEdit");
    setWindowTitle(ToQt("mySQL - Statement Editor"));
    // The parameters' table lies below the two texts.
    MakeToolWindow(this, QSize(488, 400));
    StatementBox = new QComboBox(this);
    StatementBox->setObjectName("StatementBox");
    StatementBox->setGeometry(8, 8, 145, 21);
    button_neu = MakeButton(this, "button_neu", "Neu", ":/pictures/new.svg", QRect(240, 8, 75, 25));
    button_neu->setDefault(true);
    button_delete = MakeButton(this, "button_delete", "Löschen"_cp1252, ":/pictures/delete.svg",
                               QRect(320, 8, 75, 25));
    button_save = MakeButton(this, "button_save", "Speichern", ":/pictures/saveall.svg",
                             QRect(400, 7, 81, 25));
    LabelSelect = PartLabel(this, "LabelSelect", "SELECT", QPoint(8, 40));
    MemoSelect = MakeMemo(this, "MemoSelect", QRect(64, 40, 417, 121));
    LabelFrom = PartLabel(this, "LabelFrom", "FROM", QPoint(8, 168));
    MemoFrom = MakeMemo(this, "MemoFrom", QRect(64, 168, 417, 121));
    LabelParams = PartLabel(this, "LabelParams", "PARAM", QPoint(8, 296));
    ParamsTable = new TParamTable(this);
    ParamsTable->setGeometry(64, 296, 417, 97);
    // Typing in either memo hands both texts to the table, since a parameter may be marked in the
    // one that did not change. Filling the memos from code triggers this as well.
    for (QPlainTextEdit* memo : {MemoSelect, MemoFrom})
        connect(memo, &QPlainTextEdit::textChanged, this, GuardedHandler([this] {
                    ParamsTable->Retext(MemoText(MemoSelect), MemoText(MemoFrom));
                }));

    // The entry is left before the new one shows: its changes may still be
    // saved under its own key.
    connect(StatementBox, &QComboBox::activated, this,
            [this](int index) { Guarded([&] { StatementBoxChange(index); }); });
    connect(button_save, &QPushButton::clicked, this,
            GuardedHandler([this] { button_saveClick(); }));
    connect(button_delete, &QPushButton::clicked, this,
            GuardedHandler([this] { button_deleteClick(); }));
    connect(button_neu, &QPushButton::clicked, this, GuardedHandler([this] { button_neuClick(); }));
    CenterOnScreen(this);
}

void TQueryEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list is read afresh when the program shows the window, but not when the window system
    // restores it, as that would overwrite unsaved typing.
    if (!event->spontaneous()) Guarded([this] { FormShow(); });
}

void TQueryEdit::closeEvent(QCloseEvent* event) {
    // The question comes before FormClose, so the import box is refilled after a possible save and
    // not before it.
    Guarded([this] {
        AskToSaveChanges();
        FormClose();
    });
    QDialog::closeEvent(event);
}

void TQueryEdit::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the editor; only closing the window does.
    if (event->matches(QKeySequence::Cancel)) return event->accept();
    QDialog::keyPressEvent(event);
}

void TQueryEdit::ShowFields() {
    SetMemoText(MemoSelect, editor_.Fields().Select);
    SetMemoText(MemoFrom, editor_.Fields().From);
    // Read back from the memo instead of taken from editor_, so that line ends the memo has
    // normalized do not count as a change later.
    shownSelect_ = MemoSelect->toPlainText();
    shownFrom_ = MemoFrom->toPlainText();
    // Comes after both memos are set: each SetMemoText has already sent the table a Retext, the
    // first one with the new SELECT beside the old FROM. Load then starts from the declared
    // parameters and the matching pair of texts; without a selection it gets an empty list.
    ParamsTable->Load(SelectedKey().empty() ? std::vector<TStatementParam>{}
                                            : w_.Statements.DeclaredParams(SelectedKey()),
                      editor_.Fields().Select, editor_.Fields().From);
}

void TQueryEdit::AskToSaveChanges() {
    // With no entry selected there is no key to save under, so nothing is asked. The comparison
    // covers the two texts.
    if (editor_.ItemIndex() < 0 ||
        (MemoSelect->toPlainText() == shownSelect_ && MemoFrom->toPlainText() == shownFrom_))
        return;
    if (ShowMessageBox({MessageBoxCaption(mtConfirmation), "Änderungen speichern?"_cp1252,
                        mtConfirmation, mbYesNo}) == mrYes)
        button_saveClick();
    else
        ShowFields(); // the changes are dropped
}

std::string TQueryEdit::SelectedKey() const {
    const int index = editor_.ItemIndex();
    // An index of -1 means no selection and gives the empty key that ShowFields and
    // button_saveClick test for.
    return index < 0 ? std::string() : TStatementFile::EntryKey(editor_.Entries()[index]);
}

void TQueryEdit::ShowEditor() {
    StatementBox->clear();
    for (const std::string& entry : editor_.Entries())
        StatementBox->addItem(ToQt(entry));
    FitListToEntries(*StatementBox);
    // Setting the index from code does not emit activated, so StatementBoxChange is not entered
    // from here and no question about changes appears.
    StatementBox->setCurrentIndex(editor_.ItemIndex());
    ShowFields();
}

void TQueryEdit::FormShow() {
    editor_.Show();
    ShowEditor();
}

void TQueryEdit::StatementBoxChange(int index) {
    AskToSaveChanges();
    // Saving uses editor_'s current selection, so Pick must wait until AskToSaveChanges is done;
    // the other way round the old texts would be stored under the new entry.
    editor_.Pick(index);
    ShowFields();
}

void TQueryEdit::button_saveClick() {
    // The parameters are written when the table holds some or the file still declares some. The
    // second case lets an emptied table through, so that removed parameters disappear from the
    // file too.
    const std::vector<TStatementParam> params = ParamsTable->Params();
    editor_.Save({MemoText(MemoSelect), MemoText(MemoFrom)});
    // A statement without parameters keeps its lines as they are.
    if (const std::string key = SelectedKey();
        !key.empty() && (!params.empty() || !w_.Statements.DeclaredParams(key).empty()))
        w_.Statements.SaveParams(key, params);
    // The saved texts become the new reference for AskToSaveChanges; otherwise it would ask again
    // about changes already stored.
    shownSelect_ = MemoSelect->toPlainText();
    shownFrom_ = MemoFrom->toPlainText();
}

void TQueryEdit::button_deleteClick() {
    // The fields are reloaded without a question, so unsaved typing in the deleted entry goes with
    // it.
    editor_.DeleteSelected();
    ShowEditor();
}

void TQueryEdit::button_neuClick() {
    AskToSaveChanges(); // the new statement will be the one shown
    ShowWindow(w_.NewStateDialog.get());
}

bool TQueryEdit::AddStatement(std::string_view name) {
    // A refused name leaves the list and the fields untouched, and the false keeps the name dialog
    // open.
    if (!editor_.AddStatement(name)) return false;
    ShowEditor();
    return true;
}

void TQueryEdit::FormClose() {
    w_.Form1->FillImportBox();
}

} // namespace velquin::gui
