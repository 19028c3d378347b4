/*
 * Registers the game's content before the application starts and returns its exit code.
 */
#include "content/KodravaGame.h"
#include "platform/app/Application.h"

int main(int argc, char** argv) {
    kd::content::RegisterKodravaGame();
    return kd::RunApplication(argc, argv);
}
