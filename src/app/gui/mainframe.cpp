/*
 * Lets the user pick a statement and an export format and carries a run from the click on the eye
 * to its log entry. button_eyeClick checks folders, file name and parameters, hands the work to
 * Workflow, and then delivers, records and reports the result. Workflow in turn was given this
 * window to show progress and failures. TExportNames carries one name, format and time through all
 * steps, and exportStarted_ together with the component's state decides whether this run produced
 * a file. Failures before the workflow starts end in the log book and the label, without a run log
 * entry.
 */
#include "app/gui/mainframe.h"

#include "app/core/ExportPath.h"
#include "app/core/RunFiles.h"
#include "app/core/RunFolders.h"
#include "app/core/RunLog.h"
#include "app/core/RunNotice.h"
#include "app/core/Settings.h"
#include "app/core/SmtpMail.h"
#include "app/core/StatementEditor.h"
#include "app/core/Upload.h"
#include "app/core/Version.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "app/gui/historyframe.h"
#include "app/gui/paramdialog.h"
#include "app/gui/processframe.h"
#include "app/gui/scheduleframe.h"
#include "app/gui/settingsframe.h"
#include "app/gui/stateeditor.h"
#include "app/gui/statusframe.h"
#include "platform/CodePage.h"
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
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <vector>

namespace velquin::gui {

namespace {

// Also the smallest size of the label, to which ShowRunFailed returns after a longer text.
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
    // The text field shows a chosen entry from its start, not its end.
    QLineEdit* field = box->lineEdit();
    QObject::connect(box, &QComboBox::currentIndexChanged, field,
                     [field] { field->setCursorPosition(0); });
    return box;
}

// A statement entry's name: its text after "key=".
std::string EntryName(const std::string& entry) {
    // The extra 1 skips the "=": for "12=Artikel" the key has 2 characters and the name starts at
    // position 3. The separator must be there, since substr throws when it starts beyond the end.
    return entry.substr(TStatementFile::EntryKey(entry).size() + 1);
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
    // The closed box is too narrow for the longer entries ("MS Excel (.xls)"
    // and "MS Excel Mappe (.xls)" look alike cut off): the open list shows
    // them whole, and the field carries the full text as its tooltip.
    for (const TExportFormatInfo& format : ExportFormatTable())
        exportBox->addItem(ToQt(format.EntryText));
    FitListToEntries(*exportBox);
    for (QComboBox* box : {importBox, exportBox})
        connect(box, &QComboBox::currentTextChanged, box, &QWidget::setToolTip);
    // No format is chosen at the start. Changes made by code don't emit activated or textEdited,
    // so FormatChosen isn't set by filling the list.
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
    Verlauf1 = MakeItem(PopupMenu, "Verlauf1", "Verlauf", QKeySequence(Qt::CTRL | Qt::Key_H));
    Zeitplaene1 = MakeItem(PopupMenu, "Zeitplaene1", "Zeitpläne"_cp1252);
    // The shortcuts work while the main window is active, menu closed or not.
    addActions(PopupMenu->actions());

    connect(StatementEditorPop, &QAction::triggered, this,
            GuardedHandler([this] { StatementEditorPopClick(); }));
    connect(LogBuch1, &QAction::triggered, this, GuardedHandler([this] { LogBuch1Click(); }));
    connect(AboutVelquin1, &QAction::triggered, this,
            GuardedHandler([this] { AboutVelquin1Click(); }));
    connect(Einstellungen1, &QAction::triggered, this,
            GuardedHandler([this] { Einstellungen1Click(); }));
    connect(Verlauf1, &QAction::triggered, this,
            GuardedHandler([this] { w_.RunHistory->ShowHistory(); }));
    connect(Zeitplaene1, &QAction::triggered, this,
            GuardedHandler([this] { w_.Schedules->ShowSchedules(); }));
    // The owner is captured because the position arrives in that widget's own coordinates and must
    // be mapped from there.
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
    // OnClick is a plain function member and no signal, so the error guard is wrapped around the
    // call here.
    button_eye->OnClick = [this] { Guarded([this] { button_eyeClick(); }); };
    // Lets the workflow ask for the cancel flag, which lives in TWindows and is cleared when a
    // TRunScope starts.
    Workflow.CancelRequested = [this] { return w_.CancelRequested(); };

    CenterOnScreen(this);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The set-up belongs to the first show only; spontaneous events come from the window system,
    // for example when a minimised window is restored.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    Guarded([this] { FormShow(); });
}

// QueryEdit is tested for null because TWindows creates it after this window and destroys it
// earlier.
void TForm1::closeEvent(QCloseEvent* event) {
    // An open statement editor asks about its unsaved changes first.
    if (w_.QueryEdit && w_.QueryEdit->isVisible()) w_.QueryEdit->close();
    QWidget::closeEvent(event);
    QApplication::exit(0); // closing the main window ends Velquin
}

void TForm1::FormShow() {
    // Kept in a member because ShowRunFailed puts it back into the label after a failure text.
    VersionText = kVersionText;
    Label_Version->setText(ToQt(VersionText));
    FillImportBox();
    MultipleRuns = SettingIsOn(*FindSetting(SettingMultipleRuns),
                               ReadSetting(SettingsKey, SettingMultipleRuns));
    Workflow.FirstShow(); // flags and progress set back, the settings applied
    UseSmtpMailWhenConfigured();
}

void TForm1::FillImportBox() {
    // Box and list must keep the same order and length: button_eyeClick uses the position in the
    // box as the index into importEntries_.
    importEntries_ = w_.Statements.Entries();
    importBox->clear();
    // The names only: the key stays inside (importEntries_).
    for (const std::string& entry : importEntries_)
        importBox->addItem(ToQt(EntryName(entry)));
    FitListToEntries(*importBox);
    importBox->setCurrentIndex(-1);
}

void TForm1::importBoxChange() {
    Workflow.StatementChosen = true;
}

void TForm1::exportBoxChange() {
    Workflow.FormatChosen = true;
}

// Runs one export from start to end. The early returns leave before LogRun and NoticeRun, so a
// refused run is neither recorded nor announced by this method.
void TForm1::button_eyeClick() {
    if (!Workflow.StatementChosen || !Workflow.FormatChosen) return; // a run needs both
    // Placed before the first question to the user: each way out of the method then ends the scope
    // and releases the held input. Modal boxes still get their clicks, as the filter lets the
    // active modal window through.
    TWindows::TRunScope running(w_);
    Workflow.ExportIndex = SelectedIndex(*exportBox);
    const int statement = SelectedIndex(*importBox);
    // Without a valid position, name and key stay empty and the export path pattern isn't applied.
    const bool chosen = statement >= 0 && statement < importEntries_.Count();
    const std::string name = chosen ? EntryName(importEntries_[statement]) : std::string();
    const std::string pattern = ExportPathSetting();
    if (!RunFoldersReady(!pattern.empty())) return;
    // The time is taken once, so the file name, the archive name and the run log agree even if the
    // run crosses a second or midnight.
    const TExportNames names{name, Workflow.ExportIndex, LocalNow()};
    if (!pattern.empty() && Workflow.ExportIndex >= 0 && chosen) {
        try {
            // Must come before Workflow.Run, which writes to the component's file; an error in the
            // pattern refuses the run before data is loaded.
            UseExportFile(Workflow.Components[Workflow.ExportIndex],
                          ExpandExportPath(pattern, names));
        } catch (const Error& e) {
            return RunRefused(e.what());
        }
    }
    const std::string key = chosen ? TStatementFile::EntryKey(importEntries_[statement]) : "";
    try {
        // False ends the attempt quietly, without an error text from here.
        if (!AskRunParams(this, w_.Statements, key, name, Workflow)) return;
    } catch (const Error& e) {
        w_.Log.AddLogLine(std::string("Fehler: ") + e.what());
        return ShowRunFailed(true);
    }
    Workflow.ColumnNames = ColumnNamesSetting();
    Workflow.ResultName = name;
    Workflow.SkipEmpty =
        SettingIsOn(*FindSetting(SettingSkipEmpty), ReadSetting(SettingsKey, SettingSkipEmpty));
    // Marks where this run's lines begin in the log book, so RunLogResult doesn't take an older
    // line for the reason of a failure.
    const int logLines = w_.Log.Lines().Count();
    const auto started = std::chrono::steady_clock::now();
    // Forgets the previous run's export. RepaintProgressWindow sets it again once this run gets as
    // far as exporting.
    exportStarted_ = false;
    Workflow.Run(SelectedStatementTexts(w_.Statements, importEntries_, statement));
    // Delivery comes before the records, because a failed compression or upload has to appear in
    // both the run log and the notice.
    const std::string failure = DeliverRun(names);
    FinishParamRun(w_.Statements, key, Workflow);
    LogRun(names, logLines, failure);
    NoticeRun(names, failure.empty() ? RunLogResult(logLines) : failure, started);
    // The next run starts from a fresh table (the workflow closes this one
    // without exporting it again).
    if (MultipleRuns) SetInputsEnabled(true);
}

// The component keeps its state between runs, so xsDone alone could stem from an earlier one;
// exportStarted_ rules that out. The range test also covers a run without a chosen format, with
// index -1.
bool TForm1::ExportDone() const {
    const int index = Workflow.ExportIndex;
    return index >= 0 && index < Workflow.Components.Count() && exportStarted_ &&
           Workflow.Components[index].ExportState == xsDone; // of this run
}

// Compresses and uploads the export as the settings ask. Returns the error text when that fails,
// and an empty string otherwise, also when there was no export to deliver; in that case
// RunLogResult finds the reason.
std::string TForm1::DeliverRun(const TExportNames& names) {
    if (Workflow.SkippedEmpty()) {
        w_.Log.AddLogLine("Keine Exportdatei (skip_empty): das Ergebnis ist leer");
        return {};
    }
    if (!ExportDone()) return {};
    const TTarvexBaseComponent& component = Workflow.Components[Workflow.ExportIndex];
    try {
        const TCompression compression = CompressionSetting();
        const std::optional<TUploadSettings> upload = ReadUploadSettings({});
        if (compression == TCompression::None && !upload) return {};
        const std::filesystem::path path(component.OutputFileName());
        TRunFile file;
        file.Statement = names.Statement;
        file.FormatIndex = Workflow.ExportIndex;
        file.Rows = Workflow.LoadedRecords;
        // Path and Delivered start out equal; the log line and the upload below read Delivered
        // after CompressRunFiles, so both name the same file.
        file.Path = file.Delivered = path.string();
        file.Name = file.DeliveredName = path.filename().string();
        std::vector<TRunFile> files{file};
        // The archive is named after statement and date and placed in the export file's own
        // folder, not the current one.
        CompressRunFiles(
            files, compression,
            (path.parent_path() / (ExpandExportPath("{statement}-{date}", names) + ".zip"))
                .string());
        if (compression != TCompression::None)
            w_.Log.AddLogLine("Exportdatei: " + Utf8ToCp1252(files.front().Delivered));
        if (upload) UploadFiles(*upload, {files.front().Delivered}, w_.Log);
        return {};
    } catch (const Error& e) {
        const std::string failure = std::string("Fehler: ") + e.what();
        w_.Log.AddLogLine(failure);
        ShowRunFailed(true);
        return failure;
    }
}

// The order of the tests matters: a cancel that comes after the export has finished still counts
// as "OK", and the log book is consulted only when nothing else explains the result.
std::string TForm1::RunLogResult(int logLinesBefore) const {
    if (Workflow.SkippedEmpty()) return "leer: keine Datei";
    if (ExportDone()) return "OK";
    if (w_.CancelRequested()) return "abgebrochen";
    // The reason of a failure: the log book's last line of this run.
    const TStringList& lines = w_.Log.Lines();
    // With 14 lines before the run and 16 now, the reason is the line at index 15. With still 14,
    // the run wrote nothing and the plain "Fehler" stands in.
    return lines.Count() > logLinesBefore ? lines[lines.Count() - 1] : std::string("Fehler");
}

void TForm1::NoticeRun(const TExportNames& names, const std::string& result,
                       std::chrono::steady_clock::time_point started) {
    const std::string url = ReadSetting(SettingsKey, SettingNotifyUrl);
    TRunNotice n;
    // Compares with the exact texts RunLogResult returns, so a change there must be made here too.
    // Other texts, such as a delivery failure from DeliverRun, count as "fehler".
    n.Result = result == "OK"                  ? "ok"
               : result == "leer: keine Datei" ? "leer"
               : result == "abgebrochen"       ? "abgebrochen"
                                               : "fehler";
    const bool failed = n.Result == "fehler" || n.Result == "abgebrochen";
    // Without an address nothing is sent. Failed and cancelled runs are reported whatever the
    // setting says, successful and empty ones only with "immer".
    if (url.empty() || (!failed && ReadSetting(SettingsKey, SettingNotifyOn) != "immer")) return;
    n.Statement = names.Statement;
    if (Workflow.ExportIndex >= 0)
        n.Format = ExportFormatTable()[static_cast<size_t>(Workflow.ExportIndex)].Key;
    n.Rows = Workflow.LoadedRecords;
    if (n.Result == "fehler") n.Message = result;
    // "ok" comes only from "OK", which RunLogResult gives after ExportDone has checked the index,
    // so Components can be indexed without another test.
    if (n.Result == "ok")
        n.Files.push_back(Workflow.Components[Workflow.ExportIndex].OutputFileName());
    n.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A notice that can't be sent is only noted in the log book; the run's result stays as it is.
    try {
        SendRunNotice(url, n);
    } catch (const Error& e) {
        w_.Log.AddLogLine("Hinweis: Die Benachrichtigung an " + url + " kam nicht an: "_cp1252 +
                          e.what());
    }
}

void TForm1::LogRun(const TExportNames& names, int logLinesBefore, const std::string& failure) {
    TRunLogEntry logged;
    logged.Time = names.Time;
    logged.Statement = names.Statement;
    logged.Rows = Workflow.LoadedRecords;
    // The run is recorded even without a valid format; format and file then stay empty.
    if (const int index = Workflow.ExportIndex; index >= 0 && index < Workflow.Components.Count()) {
        const TTarvexBaseComponent& component = Workflow.Components[index];
        logged.Format = ExportFormatTable()[static_cast<size_t>(index)].Key;
        // Whole, so the history opens it from wherever Velquin runs.
        std::error_code error;
        const std::filesystem::path file = std::filesystem::absolute(component.FileName, error);
        logged.File = Utf8ToCp1252(error ? component.FileName : file.string());
    }
    // The delivery's failure takes precedence, because ExportDone is still true after a failed
    // upload and RunLogResult would say "OK".
    logged.Result = failure.empty() ? RunLogResult(logLinesBefore) : failure;
    try {
        AppendRunLog(logged);
    } catch (const Error& e) {
        w_.Log.AddLogLine(std::string("Warnung: ") + e.what());
    }
}

void TForm1::RunRefused(const std::string& reason) {
    w_.Log.AddLogLine("Fehler: " + reason);
    ShowRunFailed(true);
}

// Checks all the folders the run needs before it creates one, so a folder that can't be used
// refuses the run without leaving new folders behind. Missing ones are gathered for a single
// question.
bool TForm1::RunFoldersReady(bool ownExportPath) {
    std::vector<std::string> missing;
    for (const std::string& folder : RunFolders(Workflow.ExportIndex, ownExportPath)) {
        switch (FolderState(folder)) {
        case TFolderState::Ready:
            break;
        case TFolderState::Missing:
            missing.push_back(folder);
            break;
        case TFolderState::NotAFolder:
            RunRefused(folder + " ist kein Ordner");
            return false;
        case TFolderState::Closed:
            RunRefused("In den Ordner " + folder + " kann nicht geschrieben werden");
            return false;
        }
    }
    if (missing.empty()) return true;
    // Joins the names as a German list: from "a", "b" and "c" it makes "a, b und c", from two
    // names "a und b".
    std::string names = missing.front();
    for (size_t i = 1; i < missing.size(); ++i)
        names += (i + 1 == missing.size() ? " und " : ", ") + missing[i];
    // Shown to the user because a relative folder name means something only together with the
    // current directory.
    const std::string here = Utf8ToCp1252(std::filesystem::current_path().string());
    const bool one = missing.size() == 1;
    const std::string question = fmt::format(
        "{} {} {} in {}. {} {} jetzt angelegt werden?", one ? "Der Ordner" : "Die Ordner", names,
        one ? "fehlt" : "fehlen", here, one ? "Soll" : "Sollen", one ? "er" : "sie");
    // Only a clear Yes creates folders; another answer refuses the run and names the missing
    // folders in the log book.
    if (ShowMessageBox({MessageBoxCaption(mtConfirmation), question, mtConfirmation, mbYesNo}) !=
        mrYes) {
        RunRefused(fmt::format("Ordner {} {} in {}", names, one ? "fehlt" : "fehlen", here));
        return false;
    }
    for (const std::string& folder : missing) {
        std::error_code error;
        // Creates missing parent folders too, and raises no error if the folder has appeared since
        // the check. Folders made before a failure stay in place.
        std::filesystem::create_directories(folder, error);
        if (error) {
            RunRefused(fmt::format("Ordner {} kann nicht angelegt werden ({})", folder,
                                   Utf8ToCp1252(error.message())));
            return false;
        }
    }
    return true;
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

// Besides repainting, this marks the start of the export for ExportDone. Without the flag a
// finished export would not count as done, and DeliverRun would skip compression and upload.
void TForm1::RepaintProgressWindow() {
    exportStarted_ = true; // the export starts
    PaintNow(w_.processForm.get());
}

// True points to the log book, false brings the version text back. The label never gets narrower
// than its usual 166 pixels: a text of 210 pixels widens it to 210, one of 100 leaves it at 166.
void TForm1::ShowRunFailed(bool failed) {
    const QString text = ToQt(failed ? "Fehler – siehe LogBuch (Strg+L)"_cp1252 : VersionText);
    Label_Version->setText(text);
    // The pointer to the log book is wider than the version's place; it takes
    // the room it needs to the right, below the eye.
    Label_Version->resize(
        std::max(kVersionPlace.width(), Label_Version->fontMetrics().horizontalAdvance(text)),
        kVersionPlace.height());
}

// After a run, button_eyeClick lifts this again only when MultipleRuns is on.
void TForm1::DisableInputs() {
    SetInputsEnabled(false);
}

void TForm1::SetInputsEnabled(bool enabled) {
    importBox->setEnabled(enabled);
    exportBox->setEnabled(enabled);
    button_eye->setEnabled(enabled);
}

} // namespace velquin::gui
