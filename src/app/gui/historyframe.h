#pragma once

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace velquin::gui {

class TWindows;

// The run history: every run of the run log (desktop and command line), the
// newest first, with the export file and its folder to open.
class TRunHistory : public QWidget {
    Q_OBJECT
public:
    explicit TRunHistory(TWindows& windows);

    QTableWidget* RunTable;
    QPushButton* button_open_file;
    QPushButton* button_open_folder;

    // The run log read again and shown.
    void ShowHistory();

private:
    // The export file of the selected run (empty without a selection).
    std::string SelectedFile() const;
    void OpenTarget(bool folder);
};

} // namespace velquin::gui
