/*
 * Lets the user list, add and remove the scheduled exports of this configuration. TSchedules fills
 * its table from ListSchedules and keeps the same entries in entries_, so a row number is also an
 * index into that vector. "Neu" opens a TScheduleDialog, whose accept() turns the fields into a
 * TScheduleRequest, plans and installs it, and stays open when an Error is thrown; after a success
 * the list is read again. Text handed to ToQt is Windows-1252, while the request's texts and an
 * entry's name and command are UTF-8, hence the conversions between the two.
 */
#include "app/gui/scheduleframe.h"

#include "app/core/ExportFormats.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <sstream>

namespace velquin::gui {

namespace {

// The static is built on the first call and starts empty, in which case NewSchedule runs the
// dialog modally. SetScheduleDialogHook changes it through the returned reference.
TScheduleDialogHook& Hook() {
    static TScheduleDialogHook hook;
    return hook;
}

// The pickers' cases, in the order of RepeatBox.
constexpr TScheduleTime::TRepeat kRepeats[] = {
    TScheduleTime::TRepeat::Daily, TScheduleTime::TRepeat::Workdays, TScheduleTime::TRepeat::Weekly,
    TScheduleTime::TRepeat::Monthly};
// Same order as kRepeats: RepeatBox is filled from these texts and its index is then used on
// kRepeats, so a new case needs the same place in both. Index 2, for instance, is the weekly text
// and TRepeat::Weekly.
constexpr const char* kRepeatTexts[] = {"täglich um"_cp1252, "werktags um",
                                        "wöchentlich am … um"_cp1252, "monatlich am … um"_cp1252};

// Monday comes first because Time() stores the box index as Weekday: 0 is Montag, 6 is Sonntag.
constexpr const char* kWeekdays[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                     "Freitag", "Samstag",  "Sonntag"};

struct TColumn {
    const char* Title;
    int Width;
};

// Fill() writes its texts by position, so their order must match these columns. The last column
// stretches over what is left: the first five take 506 of the table's 684 pixels.
constexpr TColumn Columns[] = {{"Name", 110},
                               {"Statement", 110},
                               {"Format", 56},
                               {"Wann", 120},
                               {"Nächster Lauf"_cp1252, 110},
                               {"Letztes Ergebnis", 180}};

// Trimmed and in UTF-8, so a field holding nothing but blanks counts as empty.
std::string Utf8Of(const QLineEdit* field) {
    return field->text().trimmed().toStdString();
}

// An entry is its key, one separating character and the name: after a key of 3 characters the name
// starts at index 4. An entry that ends with its key makes substr throw std::out_of_range.
std::string EntryName(const std::string& entry) {
    return entry.substr(TStatementFile::EntryKey(entry).size() + 1);
}

} // namespace

// The list boxes are filled in the order of their tables, because accept() and Time() work with
// the box indexes and not with the texts.
TScheduleDialog::TScheduleDialog(QWidget* parent, const std::vector<std::string>& statementEntries)
    : QDialog(parent), entries_(statementEntries) {
    setObjectName("ScheduleDialog");
    setWindowTitle(ToQt("Neuer Zeitplan"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto field = [this](const char* name, const char* placeholder) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setPlaceholderText(ToQt(placeholder));
        return f;
    };
    NameField = field("NameField", "z. B. umsatz-montag");
    StatementBox = new QComboBox(this);
    StatementBox->setObjectName("StatementBox");
    for (const std::string& entry : entries_)
        StatementBox->addItem(ToQt(EntryName(entry)));
    FormatBox = new QComboBox(this);
    FormatBox->setObjectName("FormatBox");
    // The index in this box becomes the request's Format, so the entries must stay in the order of
    // ExportFormatTable().
    for (const TExportFormatInfo& format : ExportFormatTable())
        FormatBox->addItem(ToQt(format.EntryText));
    for (QComboBox* box : {StatementBox, FormatBox}) {
        FitListToEntries(*box);
        // Adding the first entry selects it. Back at -1, the user has to choose, and accept()
        // refuses the dialog until both boxes have a choice.
        box->setCurrentIndex(-1);
    }
    OutputField = field("OutputField", "leer: wie eingestellt; z. B. {statement}-{date}.{ext}");
    MailField = field("MailField", "Adressen, durch Kommas getrennt");
    ParamsField = field("ParamsField", "z. B. von=monatsanfang-1; bis=heute");

    RepeatBox = new QComboBox(this);
    RepeatBox->setObjectName("RepeatBox");
    for (const char* text : kRepeatTexts)
        RepeatBox->addItem(ToQt(text));
    WeekdayBox = new QComboBox(this);
    WeekdayBox->setObjectName("WeekdayBox");
    for (const char* day : kWeekdays)
        WeekdayBox->addItem(ToQt(day));
    DayBox = new QSpinBox(this);
    DayBox->setObjectName("DayBox");
    DayBox->setRange(1, 31);
    DayBox->setSuffix(".");
    TimeField = new QTimeEdit(QTime(6, 0), this);
    TimeField->setObjectName("TimeField");
    TimeField->setDisplayFormat("HH:mm");
    auto* when = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{RepeatBox, WeekdayBox, DayBox, TimeField})
        when->addWidget(w);
    // Connected after RepeatBox got its entries: the first addItem changes the index, and
    // ShowPickers would then touch WeekdayBox and DayBox before they exist. The direct call below
    // sets the first state, "täglich", with both hidden.
    connect(RepeatBox, &QComboBox::currentIndexChanged, this, [this] { ShowPickers(); });
    ShowPickers();

    form->addRow(ToQt("Name"), NameField);
    form->addRow(ToQt("Statement"), StatementBox);
    form->addRow(ToQt("Format"), FormatBox);
    form->addRow(ToQt("Exportdatei"), OutputField);
    form->addRow(ToQt("Mail an"), MailField);
    form->addRow(ToQt("Parameter"), ParamsField);
    form->addRow(ToQt("Wann"), when);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQt("Abbrechen"));
    // accept is virtual, so the OK button reaches the override below with its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

void TScheduleDialog::ShowPickers() {
    // An index of -1, no selection, counts as the first case, Daily, and keeps the array access in
    // range.
    const TScheduleTime::TRepeat repeat = kRepeats[std::max(0, RepeatBox->currentIndex())];
    WeekdayBox->setVisible(repeat == TScheduleTime::TRepeat::Weekly);
    DayBox->setVisible(repeat == TScheduleTime::TRepeat::Monthly);
}

// Fills in each part whatever the repeat is, hidden pickers included. "wöchentlich", "Mittwoch"
// and 06:30 give Weekly, Weekday 2, Hour 6, Minute 30, and a Day of 1 if DayBox was never touched.
TScheduleTime TScheduleDialog::Time() const {
    TScheduleTime time;
    time.Repeat = kRepeats[std::max(0, RepeatBox->currentIndex())];
    time.Weekday = std::max(0, WeekdayBox->currentIndex());
    time.Day = DayBox->value();
    time.Hour = TimeField->time().hour();
    time.Minute = TimeField->time().minute();
    return time;
}

// Checks the choices, builds the request, plans it and installs the plan. An Error from any of
// these steps is shown and leaves the dialog open with its input; the base accept() at the end is
// what closes it.
void TScheduleDialog::accept() {
    try {
        const int statement = StatementBox->currentIndex();
        if (statement < 0) throw Error("Bitte ein Statement wählen"_cp1252);
        if (FormatBox->currentIndex() < 0) throw Error("Bitte ein Format wählen"_cp1252);
        // StatementBox was filled from entries_ in order, so its index fits here. The reference
        // stays valid because entries_ does not change while the dialog lives.
        const std::string& entry = entries_[static_cast<size_t>(statement)];
        // The run finds the statement by its name; a name several statements
        // share goes by its key.
        const std::string name = EntryName(entry);
        // The chosen entry counts itself, so 1 means the name is unique and 2 or more that it is
        // shared.
        const bool shared = std::count_if(entries_.begin(), entries_.end(),
                                          [&](const auto& e) { return EntryName(e) == name; }) > 1;
        TScheduleRequest r;
        r.Name = Utf8Of(NameField);
        r.Statement = Cp1252ToUtf8(shared ? TStatementFile::EntryKey(entry) : name);
        r.Format = FormatBox->currentIndex();
        r.On = CalendarText(Time());
        r.Output = Utf8Of(OutputField);
        r.MailTo = Utf8Of(MailField);
        std::stringstream params(Utf8Of(ParamsField));
        // Blank pieces are dropped, so a trailing semicolon does no harm: "von=monatsanfang-1;
        // bis=heute;" gives two parameters, both trimmed.
        for (std::string param; std::getline(params, param, ';');)
            if (!Trim(param).empty()) r.Params.push_back(Trim(param));
        TStatementFile statements;
        const TSchedulePlan plan =
            PlanSchedule(r, statements, entry, std::filesystem::current_path());
        const TScheduleResult result = InstallSchedule(plan, true);
        using O = TScheduleResult::TOutcome;
        // Cron and EnableFailed leave a step to the user, so they are explained here. Neither
        // counts as a failure: the dialog still closes as accepted. Other outcomes pass without a
        // message.
        if (result.Outcome == O::Cron)
            ShowMessageBox({MessageBoxCaption(mtInformation),
                            "Kein erreichbarer systemd-Benutzerdienst: diese Zeile in die crontab "
                            "eintragen (crontab -e):\n\n" +
                                Utf8ToCp1252(plan.CronLine),
                            mtInformation, mbOKOnly});
        else if (result.Outcome == O::EnableFailed)
            ShowMessageBox({MessageBoxCaption(mtWarning),
                            "Der Zeitplan ist geschrieben, der Timer lässt sich aber nicht "
                            "einschalten; später einschalten mit: "_cp1252 +
                                result.EnableCommand,
                            mtWarning, mbOKOnly});
    } catch (const Error& e) {
        ShowMessageBox({MessageBoxCaption(mtError), e.what(), mtError, mbOKOnly});
        // Skips QDialog::accept(), so the dialog stays open and the value can be corrected.
        return;
    }
    QDialog::accept();
}

// After the swap the parameter holds the former hook, which goes back to the caller to be restored
// later. Setting an empty hook brings the modal dialog back.
TScheduleDialogHook SetScheduleDialogHook(TScheduleDialogHook hook) {
    std::swap(Hook(), hook);
    return hook;
}

// Builds the window with an empty table; the rows come with ShowSchedules(). Rows are selected
// whole and one at a time, and cells can't be edited, since RemoveSelected() works on the one
// current row.
TSchedules::TSchedules(TWindows& windows) : w_(windows) {
    setObjectName("Schedules");
    setWindowTitle(ToQt("Velquin - Zeitpläne"_cp1252));
    MakeToolWindow(this, QSize(700, 300));
    ScheduleTable = new QTableWidget(0, static_cast<int>(std::size(Columns)), this);
    ScheduleTable->setObjectName("ScheduleTable");
    ScheduleTable->setGeometry(8, 8, 684, 250);
    ScheduleTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ScheduleTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ScheduleTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ScheduleTable->verticalHeader()->hide();
    ScheduleTable->verticalHeader()->setDefaultSectionSize(20);
    ScheduleTable->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < static_cast<int>(std::size(Columns)); ++c) {
        ScheduleTable->setHorizontalHeaderItem(c, new QTableWidgetItem(ToQt(Columns[c].Title)));
        ScheduleTable->setColumnWidth(c, Columns[c].Width);
    }
    button_new = new QPushButton(ToQt("Neu"), this);
    button_new->setObjectName("button_new");
    button_new->setGeometry(8, 266, 110, 25);
    button_remove = new QPushButton(ToQt("Entfernen"), this);
    button_remove->setObjectName("button_remove");
    button_remove->setGeometry(126, 266, 110, 25);
    connect(button_new, &QPushButton::clicked, this, GuardedHandler([this] { NewSchedule(); }));
    connect(button_remove, &QPushButton::clicked, this,
            GuardedHandler([this] { RemoveSelected(); }));
    CenterOnScreen(this);
}

// Reads the list before showing the window, so an exception from Fill() leaves it as it was.
void TSchedules::ShowSchedules() {
    Fill();
    ShowWindow(this);
}

// Replaces entries_ and the rows together. Both must keep the same order, as RemoveSelected()
// finds the entry by its row number.
void TSchedules::Fill() {
    entries_ = ListSchedules(w_.Statements);
    ScheduleTable->setRowCount(static_cast<int>(entries_.size()));
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
        const TScheduleEntry& e = entries_[static_cast<size_t>(row)];
        // In the order of Columns. The name is the one text converted here; an empty next or last
        // run gets a placeholder.
        const std::string texts[] = {Utf8ToCp1252(e.Name),
                                     e.Statement,
                                     e.Format,
                                     e.When,
                                     e.NextRun.empty() ? "-" : e.NextRun,
                                     e.LastRun.empty() ? "noch kein Lauf" : e.LastRun};
        for (int c = 0; c < static_cast<int>(std::size(texts)); ++c) {
            // The table takes ownership in setItem and deletes the item it replaces, so filling
            // again leaks nothing.
            auto* item = new QTableWidgetItem(ToQt(texts[c]));
            item->setToolTip(ToQt(texts[c]));
            ScheduleTable->setItem(row, c, item);
        }
        // Replaces the tooltip set in the loop: the name column shows the entry's command instead.
        ScheduleTable->item(row, 0)->setToolTip(ToQt(Utf8ToCp1252(e.Command)));
    }
    if (!entries_.empty()) ScheduleTable->selectRow(0);
}

void TSchedules::NewSchedule() {
    const TStringList entries = w_.Statements.Entries();
    TScheduleDialog dialog(this, {entries.begin(), entries.end()});
    // A hook returns the result in place of the modal loop; both ways are judged by the same
    // QDialog code.
    const int result = Hook() ? Hook()(dialog) : dialog.exec();
    if (result == QDialog::Accepted) Fill();
}

// Does nothing without a current row, as with an empty table. Crontab entries are not removed
// here, the user is told where to do it; others go after a confirmation, where any answer but yes
// keeps them.
void TSchedules::RemoveSelected() {
    const int row = ScheduleTable->currentRow();
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    // Refers into entries_, which Fill() replaces, so it must not be used after that call.
    const TScheduleEntry& e = entries_[static_cast<size_t>(row)];
    if (e.FromCrontab) {
        ShowMessageBox({MessageBoxCaption(mtInformation),
                        "Dieser Zeitplan steht in der crontab; dort mit crontab -e entfernen.",
                        mtInformation, mbOKOnly});
        return;
    }
    if (ShowMessageBox({MessageBoxCaption(mtConfirmation),
                        "Zeitplan " + Utf8ToCp1252(e.Name) + " entfernen?", mtConfirmation,
                        mbYesNo}) != mrYes)
        return;
    // Takes the name as listed, in UTF-8; the converted form is just for the message.
    RemoveSchedule(e.Name);
    Fill();
}

} // namespace velquin::gui
