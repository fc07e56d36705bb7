#pragma once

#include "export/engine/TarvexStat.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velquin::gui {

// The export's own progress window: a status line, a bar and the Cancel
// button. The button, the Escape key and the window's close button set the
// cancel flag; the window stays until the export closes it.
class TfrmTarvexProcess : public QDialog {
    Q_OBJECT
public:
    TfrmTarvexProcess();

    QLabel* StatusLabel;
    QProgressBar* ProgressBar;
    QPushButton* CancelButton;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The engine's port for that window: it creates the window on Show and
// destroys it on Close, and disables the application's other windows meanwhile.
class TQtProcessWindow : public IProcessWindowView {
public:
    ~TQtProcessWindow() override;

    void Show(const std::string& caption, const std::string& status,
              const std::string& buttonCaption, int min, int max, int position,
              bool barVisible) override;
    void Update(const std::string& status, int position) override;
    void Close() override;
    void RunModal(const std::function<void()>& procedure) override;

    TfrmTarvexProcess* Window() const { return window_.get(); }

private:
    std::unique_ptr<TfrmTarvexProcess> window_;
    std::vector<QPointer<QWidget>> disabled_;
};

} // namespace velquin::gui
