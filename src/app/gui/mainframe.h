#pragma once

#include "app/core/ExportPath.h"
#include "app/core/RunWorkflow.h"
#include "platform/StringList.h"

#include <QWidget>
#include <chrono>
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
    // The setting "mehrere Läufe", read at first show: a finished run leaves
    // the inputs enabled for the next one.
    bool MultipleRuns = false;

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
    QAction* Verlauf1;    // the run history
    QAction* Zeitplaene1; // the schedules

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
    void SetInputsEnabled(bool enabled);
    void FormShow();
    void importBoxChange();
    void exportBoxChange();
    void button_eyeClick();
    // Like the command line, the run's folders are checked before the server
    // is asked; missing ones are made when the user agrees. false: no run.
    bool RunFoldersReady(bool ownExportPath);
    // A run that does not start: its reason in the log book, the status line
    // pointing there.
    void RunRefused(const std::string& reason);
    // The run's line in the run log, as the command line writes one.
    // After the export: the file packed and uploaded as the settings compress
    // and upload_url say; a failure is logged. Returns the run's result for
    // the run log and the notice: empty when the run stays as it ended.
    std::string DeliverRun(const TExportNames& names);
    // Whether this run's export ended done.
    bool ExportDone() const;
    // The run log's result of a run that ended as it did: OK, leer: keine
    // Datei, abgebrochen or the reason of the failure.
    std::string RunLogResult(int logLinesBefore) const;
    // Tells the webhook of notify_url of the run's outcome (notify_on).
    void NoticeRun(const TExportNames& names, const std::string& result,
                   std::chrono::steady_clock::time_point started);
    void LogRun(const TExportNames& names, int logLinesBefore, const std::string& failure);
    void StatementEditorPopClick();
    void LogBuch1Click();
    void AboutVelquin1Click();
    void Einstellungen1Click();
    void OpenPopupMenu(QWidget* from, const QPoint& position);

    TWindows& w_;
    TStringList importEntries_; // the entries importBox shows
    bool shown_ = false;
    bool exportStarted_ = false; // the run that goes on reached its export
};

} // namespace velquin::gui
