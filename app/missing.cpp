// What the viewer is told when the system itself falls short: no X display, no GL
// visual the demo can use, a driver below OpenGL 2.0. Plain text from what the
// window system and GL report, in the any-Linux launcher's words and style.
#include "app/app.h"

#include <cstdio>
#include <cstring>

std::string glutErrorMessage(const char* format, va_list args, const char* waylandDisplay) {
    va_list copy;
    va_copy(copy, args);
    char text[512];
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    const std::string said = "marrowby: ";
    if (std::strcmp(format, "failed to open display '%s'") == 0) {
        const std::string name = va_arg(args, const char*);
        if (!name.empty()) {
            return said + "cannot open the X display '" + name +
                   "': the demo needs X11 or Xwayland";
        }
        if (waylandDisplay && *waylandDisplay) {
            return said + "this Wayland session has no Xwayland (DISPLAY is empty): the demo "
                          "needs it";
        }
        return said + "no X display (DISPLAY is empty): the demo needs X11 or Xwayland";
    }
    if (std::strcmp(format, "OpenGL GLX extension not supported by display '%s'") == 0) {
        return said + "the X display '" + va_arg(args, const char*) +
               "' offers no OpenGL (GLX): the demo needs OpenGL 2.0";
    }
    // freeglut names the GLX frame-buffer configuration or visual it could not find.
    if (std::strstr(text, "with necessary capabilities not found")) {
        return said + "the display offers no double-buffered RGB OpenGL visual with a depth "
                      "buffer: the demo needs one";
    }
    // Anything else is a fault no viewer's system explains: freeglut's words, as they are.
    const char* own = text + std::strspn(text, " ");
    return said + own;
}

std::string glTooOldMessage(const char* version, const char* renderer) {
    // glGetString gives null where there is no usable context at all.
    return std::string("marrowby: this system offers OpenGL ") +
           (version ? version : "of no known version") +
           " (renderer: " + (renderer ? renderer : "unknown") +
           ") and the demo needs OpenGL 2.0: install the graphics card's driver, or enable 3D "
           "acceleration in a virtual machine";
}
