// A Wine (or Windows) desktop of the test program's own, for tests that check keyboard focus or
// activation. Every program on one desktop shares its foreground window: under `ctest -j2` another GUI
// test that activates a window of its own takes the foreground, and this program's thread loses its
// active window and its focus (measured under Wine: GetFocus() turns NULL). On a desktop of its own
// nothing else can take them.
#pragma once

// Registers a test environment that moves the main thread to a new desktop before the first test,
// while it has no window yet; the program's tests fail if that cannot be done. Call it from a static
// initializer of one of the program's test files:
//     const bool g_ownDesktop = UseOwnDesktop();
bool UseOwnDesktop();
