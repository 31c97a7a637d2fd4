// Linux's part of a fatal start-up message: stderr reaches a terminal, or the desktop's
// log for a program started from its menu, so there is nothing more to show.
#include "assets/assets.h"

void showFatalMessage(const std::string&) {}
