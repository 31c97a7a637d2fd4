// What the viewer is told when the system falls short: freeglut's fatal errors as
// freeglut 3.4 raises them on X11 (its formats and arguments), and a driver that
// gives no version strings at all.
#include <gtest/gtest.h>

#include "app/app.h"

static std::string glutSays(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string said = glutErrorMessage(format, args, "wayland-0");
    va_end(args);
    return said;
}

TEST(Missing, FreeglutErrorsNameWhatIsMissing) {
    const char* internal = " ERROR:  Internal error <%s> in function %s";
    EXPECT_EQ(glutSays("failed to open display '%s'", "host:7.0"),
              "marrowby: cannot open the X display 'host:7.0': the demo needs X11 or Xwayland");
    EXPECT_EQ(glutSays("OpenGL GLX extension not supported by display '%s'", ":3"),
              "marrowby: the X display ':3' offers no OpenGL (GLX): the demo needs OpenGL 2.0");
    for (const char* missing : {"FBConfig with necessary capabilities not found",
                                "GLX Visual with necessary capabilities not found"}) {
        EXPECT_EQ(glutSays(internal, missing, "fgOpenWindow"),
                  "marrowby: the display offers no double-buffered RGB OpenGL visual with a "
                  "depth buffer: the demo needs one");
    }
    EXPECT_EQ(glTooOldMessage(nullptr, nullptr).substr(0, 76),
              "marrowby: this system offers OpenGL of no known version (renderer: unknown) ");
}
