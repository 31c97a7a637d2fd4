// The end of a start-up that cannot go on: status -1, after the platform has shown the
// message to a viewer who would otherwise never read it.
#include "assets/assets.h"

#include <cstdlib>

void failStartUp(const std::string& message) {
    showFatalMessage(message);
    // Nothing is released first: the exit reclaims the files, buffers and GL objects.
    std::exit(-1);
}
