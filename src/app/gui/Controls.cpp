/*
 * Building blocks for the windows: a clickable SVG picture, labels, icons, window look and
 * placement, drop-down lists, and painting while the event loop is blocked. The functions are
 * independent of each other except that SetPumpInput sets the flag PumpPaintEvents reads.
 */
#include "app/gui/Controls.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

namespace velquin::gui {

TImage::TImage(QWidget* parent, const char* objectName, const QString& picture, const QRect& place)
    : QWidget(parent), renderer_(picture) {
    setObjectName(objectName);
    setGeometry(place);
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    renderer_.render(&painter, QRectF(rect()));
}

void TImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, wherever the pointer is by then, so
    // the position has to be tested.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Reset before the handler runs, so whatever it does starts from a clean state.
    pressed_ = false;
    if (click && OnClick)
        OnClick();
    else
        QWidget::mouseReleaseEvent(event);
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text,
                  const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setGeometry(place);
    return label;
}

QIcon SvgIcon(const QString& picture, QSize size) {
    QSvgRenderer renderer(picture);
    QIcon icon;
    // One pixmap for normal and one for double-density screens: 64 gives 64 and 128 pixels. With
    // the ratio set, the painter works in logical units, so the same target rectangle fits both.
    for (qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void MakeToolWindow(QWidget* window, QSize clientSize, Qt::WindowFlags extra) {
    // Changing the flags hides a window already on screen, so this belongs before the first show.
    // CustomizeWindowHint switches off the default decorations, leaving those listed.
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | extra);
    window->setFixedSize(clientSize);
}

void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect place(QPoint(0, 0), window->size());
    place.moveCenter(screen->availableGeometry().center());
    window->move(place.topLeft());
}

void ShowWindow(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void PaintNow(QWidget* widget) {
    if (widget->isVisible()) widget->repaint();
}

namespace {
bool gPumpInput = false;
}

void SetPumpInput(bool on) {
    gPumpInput = on;
}

void PumpPaintEvents() {
    // Input held back here is not lost; it stays queued until events are processed without that
    // flag.
    QCoreApplication::processEvents(gPumpInput ? QEventLoop::AllEvents
                                               : QEventLoop::ExcludeUserInputEvents);
}

void FitListToEntries(QComboBox& box) {
    QAbstractItemView* list = box.view();
    int widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(box.itemText(i)));
    // The item's margins and frame, and the scroll bar when the list scrolls.
    int width = widest + 2 * list->frameWidth() + 16;
    // A widest entry of 100 pixels and a frame of 1 give 100 + 2 + 16 = 118 before the scroll bar
    // is added.
    if (box.count() > box.maxVisibleItems())
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list->setMinimumWidth(std::max(width, box.width()));
}

int SelectedIndex(const QComboBox& box) {
    const int index = box.currentIndex();
    // An editable box can keep its index while the user types: with "Abc" chosen and "Abcd" typed,
    // the result is -1.
    if (index < 0 || (box.isEditable() && box.currentText() != box.itemText(index))) return -1;
    return index;
}

} // namespace velquin::gui
