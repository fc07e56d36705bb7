#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/SettingsDialog.h"

#include <QWidget>
#include <map>
#include <span>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace velquin::gui {

class TWindows;

// The settings dialog: two pages with the nineteen settings and the added column_names, and a
// third page made from the settings table with every other setting. Saving writes them and
// restarts Velquin, so the running instance never applies changed values. Each page tests its
// connection with the values as typed.
class TsettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit TsettingsForm(TWindows& windows);

    QTabWidget* PageControl;
    // The fields by setting name: texts, yes/no boxes and lists.
    std::map<std::string, QLineEdit*, std::less<>> Edits;
    std::map<std::string, QCheckBox*, std::less<>> Checks;
    std::map<std::string, QComboBox*, std::less<>> Lists;
    QRadioButton* radio_nein;
    QRadioButton* radio_ja;
    QComboBox* combo_ftp_proxy_type;
    QCheckBox* check_column_names;
    QPushButton* button_save;      // page "WebServices"
    QPushButton* button_save_ftp;  // page "FTPServices"
    QPushButton* button_save_more; // page "Export & Zustellung"
    QPushButton* button_test_web;  // "Verbindung testen" of each page
    QPushButton* button_test_ftp;
    QPushButton* button_test_smtp;

    // A page of the rows without a place on the first two (TSettingField::None),
    // in their order, one line each: the label and a field for the row's kind
    // (a text, password, yes/no box or list), whose tooltip says what is allowed.
    // The fields join Edits, Checks and Lists under the rows' names.
    QWidget* SettingsPage(std::span<const TSettingRow> rows);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // Greys the fields (and the FTP test) of the settings not in use.
    void ShowSettingsInUse();
    void button_saveClick();
    // The values as typed.
    TSettingsDialogValues Values() const;
    void TestConnection(std::string (*test)(const TSettingReader&));
};

} // namespace velquin::gui
