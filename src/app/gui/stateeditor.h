#pragma once

#include "app/core/StatementEditor.h"

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velquin::gui {

class TParamTable;
class TWindows;

// The statement editor: the statement list, the SELECT and FROM parts of
// the selected statement and the buttons to make, delete and save statements.
class TQueryEdit : public QDialog {
    Q_OBJECT
public:
    explicit TQueryEdit(TWindows& windows);

    QComboBox* StatementBox;
    QPushButton* button_neu;
    QPushButton* button_delete;
    QPushButton* button_save;
    QLabel* LabelSelect;
    QPlainTextEdit* MemoSelect;
    QLabel* LabelFrom;
    QPlainTextEdit* MemoFrom;
    QLabel* LabelParams;
    TParamTable* ParamsTable; // the parameters the texts mark

    // The new-statement dialog's OK: false for an empty name.
    bool AddStatement(std::string_view name);
    // Before the fields are left (another entry, a new statement, closing):
    // typed changes not saved yet are saved when the user says so.
    void AskToSaveChanges();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void StatementBoxChange(int index);
    void button_saveClick();
    void button_deleteClick();
    void button_neuClick();
    void FormClose();
    // The list, its selection and both fields as the editor holds them.
    void ShowEditor();
    void ShowFields();
    std::string SelectedKey() const; // empty: none selected

    TWindows& w_;
    TStatementEditor editor_;
    QString shownSelect_, shownFrom_; // the fields as last loaded or saved
};

} // namespace velquin::gui
