// What the viewer is told when the system falls short, from freeglut's fatal errors
// as freeglut 3.4 raises them on X11 (its formats and arguments) and from a driver's
// version strings.
#include <cstdarg>
#include <gtest/gtest.h>
#include <string>

#include "app/app.h"

namespace {

std::string glutSays(const char* wayland, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string said = glutErrorMessage(format, args, wayland);
    va_end(args);
    return said;
}

} // namespace

TEST(Missing, FreeglutErrorsNameWhatIsMissing) {
    const char* noDisplay = "failed to open display '%s'";
    const char* internal = " ERROR:  Internal error <%s> in function %s";
    const struct {
        std::string said, expected;
    } cases[] = {
        {glutSays(nullptr, noDisplay, ""),
         "marrowby: no X display (DISPLAY is empty): the demo needs X11 or Xwayland"},
        {glutSays("", noDisplay, ""),
         "marrowby: no X display (DISPLAY is empty): the demo needs X11 or Xwayland"},
        {glutSays("wayland-0", noDisplay, ""),
         "marrowby: this Wayland session has no Xwayland (DISPLAY is empty): the demo needs it"},
        {glutSays("wayland-0", noDisplay, "host:7.0"),
         "marrowby: cannot open the X display 'host:7.0': the demo needs X11 or Xwayland"},
        {glutSays(nullptr, "OpenGL GLX extension not supported by display '%s'", ":3"),
         "marrowby: the X display ':3' offers no OpenGL (GLX): the demo needs OpenGL 2.0"},
        {glutSays(nullptr, internal, "FBConfig with necessary capabilities not found",
                  "fgOpenWindow"),
         "marrowby: the display offers no double-buffered RGB OpenGL visual with a depth "
         "buffer: the demo needs one"},
        {glutSays(nullptr, internal, "GLX Visual with necessary capabilities not found",
                  "fgOpenWindow"),
         "marrowby: the display offers no double-buffered RGB OpenGL visual with a depth "
         "buffer: the demo needs one"},
        {glutSays(nullptr, "Unable to create OpenGL %d.%d context (flags %x, profile %x)", 2, 0, 0,
                  1),
         "marrowby: Unable to create OpenGL 2.0 context (flags 0, profile 1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.said, c.expected);
    }
}

TEST(Missing, ADriverWithoutVersionStringsIsStillNamed) {
    // glGetString gives null where a context has gone wrong altogether.
    EXPECT_EQ(glTooOldMessage(nullptr, nullptr).substr(0, 76),
              "marrowby: this system offers OpenGL of no known version (renderer: unknown) ");
}
