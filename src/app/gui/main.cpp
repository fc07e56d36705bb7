/*
 * Makes the core-dump call before the application object exists, then runs Velquin.
 */
#include "app/core/Secrets.h"
#include "app/gui/Application.h"

int main(int argc, char** argv) {
    velquin::KeepSecretsOutOfCoreDumps();
    velquin::gui::TVelquinApplication app(argc, argv);
    return velquin::gui::RunVelquin(app);
}
