#pragma once

#include "app/core/RunWorkflow.h"
#include "platform/StringList.h"

#include <QWidget>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;

namespace velquin::gui {

class TImage;
class TWindows;

// The main window: the statement list, the run picture and the format list,
// the popup menu that opens the other windows, and the run.
class TForm1 : public QWidget, public IRunView {
    Q_OBJECT
public:
    explicit TForm1(TWindows& windows);

    TRunWorkflow Workflow;
    std::string VersionText;

    TImage* mainImage_Background;
    QLabel* Label_Version;
    TImage* mainImage_popUp;
    QComboBox* importBox;
    TImage* button_eye;
    QComboBox* exportBox;
    QMenu* PopupMenu;
    QAction* StatementEditorPop;
    QAction* LogBuch1;
    QAction* AboutVelquin1;
    QAction* N1;
    QAction* Einstellungen1;

    // The statement entries again, none selected (also when the statement
    // editor closes).
    void FillImportBox();

    void ShowProgressWindow() override;
    void CloseProgressWindow() override;
    void RepaintProgressWindow() override;
    void DisableInputs() override;
    // The status line (Label_Version) points to the log book after a failed
    // run, until the next run starts.
    void ShowRunFailed(bool failed) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void importBoxChange();
    void exportBoxChange();
    void button_eyeClick();
    void StatementEditorPopClick();
    void LogBuch1Click();
    void AboutVelquin1Click();
    void Einstellungen1Click();
    void OpenPopupMenu(QWidget* from, const QPoint& position);

    TWindows& w_;
    TStringList importEntries_; // the entries importBox shows
    bool shown_ = false;
};

} // namespace velquin::gui
