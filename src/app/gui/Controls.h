#pragma once

#include <QIcon>
#include <QLabel>
#include <QSvgRenderer>
#include <QWidget>
#include <functional>

class QComboBox;

namespace velquin::gui {

// A picture from the SVG files of the resources (":/name.svg"), scaled to
// the control and transparent where the drawing is. A click handler makes it
// a button: a left click inside it that ends inside it.
class TImage : public QWidget {
public:
    TImage(QWidget* parent, const char* objectName, const QString& picture, const QRect& place);

    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSvgRenderer renderer_;
    bool pressed_ = false;
};

// A label at a fixed place, transparent over the pictures.
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text, const QRect& place);

// An SVG of the resources drawn at the given size (for button pictures and icons).
QIcon SvgIcon(const QString& picture, QSize size);

// The look of a tool window: a caption with the close button, no minimise
// or maximise button, a fixed client size.
void MakeToolWindow(QWidget* window, QSize clientSize, Qt::WindowFlags extra = {});
// Places the window in the middle of the screen.
void CenterOnScreen(QWidget* window);
// Shows a window that exists all the time and brings it to the front.
void ShowWindow(QWidget* window);
// Paints the window at once (not waiting for the event loop).
void PaintNow(QWidget* widget);
// Lets the window system's paint and expose events through, but no input:
// used while a run blocks the event loop. With SetPumpInput(true) (a run's
// progress window takes its cancel) input goes through too, for the filter
// of TWindows to sort.
void PumpPaintEvents();
void SetPumpInput(bool on);

// A drop-down list shows its entries whole: the open list is as wide as the
// longest entry, the closed box keeps its size. Called again after the
// entries change.
void FitListToEntries(QComboBox& box);

// The entry the user chose: the current index, or -1 when none is chosen or
// the text field holds typed text that is not that entry.
int SelectedIndex(const QComboBox& box);

} // namespace velquin::gui
