#pragma once

#include "app/core/Schedules.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;

namespace velquin::gui {

class TWindows;

// A new schedule: statement, format, output pattern, mail recipients,
// parameters and the time, picked from the common cases. OK writes it as
// `velquin-cli schedule add` does and stays open on a wrong value.
class TScheduleDialog : public QDialog {
    Q_OBJECT
public:
    TScheduleDialog(QWidget* parent, const std::vector<std::string>& statementEntries);

    QLineEdit* NameField;
    QComboBox* StatementBox;
    QComboBox* FormatBox;
    QLineEdit* OutputField;
    QLineEdit* MailField;
    QLineEdit* ParamsField; // NAME=WERT; ...
    QComboBox* RepeatBox;   // täglich, werktags, wöchentlich, monatlich
    QComboBox* WeekdayBox;  // for wöchentlich
    QSpinBox* DayBox;       // for monatlich
    QTimeEdit* TimeField;

    // The time the pickers show.
    TScheduleTime Time() const;

    void accept() override;

private:
    void ShowPickers();
    std::vector<std::string> entries_;
};

// Plays the user in the GUI tests: gets the shown dialog and returns its
// result instead of a modal loop. Returns the previous hook.
using TScheduleDialogHook = std::function<int(TScheduleDialog&)>;
TScheduleDialogHook SetScheduleDialogHook(TScheduleDialogHook hook);

// The schedules: the systemd timers and crontab lines of this configuration,
// each with its time in German, its next run and the run log's last result;
// "Neu" adds one, "Entfernen" removes the selected one.
class TSchedules : public QWidget {
    Q_OBJECT
public:
    explicit TSchedules(TWindows& windows);

    QTableWidget* ScheduleTable;
    QPushButton* button_new;
    QPushButton* button_remove;

    // The schedules read again and shown.
    void ShowSchedules();

private:
    void Fill();
    void NewSchedule();
    void RemoveSelected();

    TWindows& w_;
    std::vector<TScheduleEntry> entries_; // the table's rows
};

} // namespace velquin::gui
