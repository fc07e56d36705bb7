#pragma once

#include <QWidget>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace velquin::gui {

class TWindows;

// The settings dialog: two pages with the nineteen settings and the added column_names. Saving
// writes them all and restarts Velquin, so the running instance never applies changed values.
class TsettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit TsettingsForm(TWindows& windows);

    QTabWidget* PageControl;
    std::map<std::string, QLineEdit*, std::less<>> Edits; // by setting name
    QRadioButton* radio_nein;
    QRadioButton* radio_ja;
    QComboBox* combo_ftp_proxy_type;
    QCheckBox* check_column_names;
    QPushButton* button_save;     // page "WebServices"
    QPushButton* button_save_ftp; // page "FTPServices"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void button_saveClick();
};

} // namespace velquin::gui
