/*
 * Builds the start-up window entirely in its constructor: a fixed 140 by 40 pixel frame, filled by
 * one picture and centred.
 */
#include "app/gui/splashscreen.h"

#include "app/gui/Controls.h"

namespace velquin::gui {

TSplashForm::TSplashForm() {
    setObjectName("SplashForm");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(140, 40);
    SplashImage = new TImage(this, "SplashImage", ":/pictures/splash.svg", rect());
    CenterOnScreen(this);
}

} // namespace velquin::gui
