#pragma once

#include <QWidget>

namespace velquin::gui {

class TImage;

// The start-up picture: borderless, on top of everything, in the middle of the screen.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    TSplashForm();

    TImage* SplashImage;
};

} // namespace velquin::gui
