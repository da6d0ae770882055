/* Keeps Wine's default desktop in use for as long as the wineserver runs (see scripts/wine-env).
 * Wine ends the desktop process (explorer.exe /desktop) about a second after the last ordinary
 * process on the desktop exits; the next program that needs the desktop window then starts a new
 * one that inherits that program's output and X display. This program is such an ordinary process
 * that never exits: it makes Wine start the desktop process (on its own DISPLAY, with its
 * descriptors), says "ready" on its standard output and sleeps until the wineserver ends it. */
#include <windows.h>
#include <stdio.h>

int main(void) {
    if (!GetDesktopWindow()) {
        printf("no desktop window: error %lu\n", GetLastError());
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;)
        Sleep(INFINITE);
}
