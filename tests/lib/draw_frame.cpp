// Draws the reference frame (kReferenceClocks) with the program's own
// start-up and frame code and writes its pixels raw, RGB, top row first: libpng is
// not built for Windows, so the comparison with the reference runs in Python.
// Without arguments it shows the frame in its window, the data read from the working
// folder, until Escape: a test then reads the window's pixels from the X server.
//   draw_frame [DATA_DIR OUT.rgb [WIDTH HEIGHT]]
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "offscreen.h"
#include "render/render.h"

#include <GL/freeglut.h> // after GLEW, which the headers above include

int main(int argc, char** argv) {
    const int w = argc == 5 ? std::atoi(argv[3]) : kWindowWidth;
    const int h = argc == 5 ? std::atoi(argv[4]) : kWindowHeight;
    if ((argc != 1 && argc != 3 && argc != 5) || w <= 0 || h <= 0 || !createOffscreenContext()) {
        std::fprintf(stderr, "usage: draw_frame [DATA_DIR OUT.rgb [W H]] (with a GL context)\n");
        return 2;
    }
    if (argc > 1) {
        createOffscreenFramebuffer(w, h);
    }
    if (!loadDemoResources(argc > 1 ? argv[1] : ".")) {
        return 1;
    }
    setClocks(kReferenceClocks);
    if (argc == 1) {
        glutDisplayFunc(onDisplay);
        glutKeyboardFunc(onKey);
        glutMainLoop();
    }
    drawFrame();
    const std::vector<unsigned char> rgb = readFramebufferRgb(w, h);
    std::FILE* out = std::fopen(argv[2], "wb");
    const bool written = out && std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return written && std::fclose(out) == 0 && glGetError() == GL_NO_ERROR ? 0 : 1;
}
