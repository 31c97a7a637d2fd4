// The web's part of a fatal start-up message: stderr goes to the browser's console, and
// the page says in its own words that the demo could not start (web/site/page/main.js).
#include "assets/assets.h"

void showFatalMessage(const std::string&) {}
