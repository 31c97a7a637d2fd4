// Windows' part of a fatal start-up message. A console program started from Explorer
// gets a console of its own that closes the moment the program ends, taking what it
// printed with it: such a program shows the message in a box and waits until the
// viewer dismisses it. From a console, a script or a test, stderr is read as it is
// and no box may hold the process.
#include <windows.h>

#include "assets/assets.h"

// A compiler's log can run to 65534 characters: a box that tall would push its button
// off the screen, so it shows the head and the console holds the whole text.
constexpr size_t kBoxCharacters = 1500;

void showFatalMessage(const std::string& message) {
    // Two slots: all that matters is whether any process but this one shares the console.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) {
        return;
    }
    const std::string shown =
        message.size() > kBoxCharacters ? message.substr(0, kBoxCharacters) + "\n[...]" : message;
    MessageBoxA(nullptr, shown.c_str(), "marrowby", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
