// Start-up: window and context, the fixed GL state, then geometry, textures,
// shader program and music in that order, and the GLUT main loop.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>

#include <GL/freeglut.h>

#include "assets/assets.h"
#include "geometry/geometry.h"
#include "render/render.h"

static void onGlutError(const char* format, va_list args) {
    const std::string said = glutErrorMessage(format, args, std::getenv("WAYLAND_DISPLAY")) + "\n";
    std::fputs(said.c_str(), stderr);
    showFatalMessage(said);
    // freeglut goes on when this returns, and crashes: the process ends here, with the
    // status freeglut's own message ends it with.
    std::exit(1);
}

void createWindow(int* argc, char** argv) {
    glutInitErrorFunc(onGlutError);
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kWindowWidth, kWindowHeight);
    glutCreateWindow(kWindowTitle);
    glewInit();
    // GLEW sets this from the context's version string, and clears it again if any 2.0
    // entry point (buffers, shaders, uniforms) failed to load: the first call through
    // a missing one would jump to a null pointer. GL is asked for its strings only
    // here, so a context that has 2.0 sees no call it did not see before.
    if (!GLEW_VERSION_2_0) {
        const std::string said =
            glTooOldMessage(reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                            reinterpret_cast<const char*>(glGetString(GL_RENDERER))) +
            "\n";
        std::fputs(said.c_str(), stderr);
        failStartUp(said);
    }
}

void setFixedGlState() {
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL); // depth testing itself is never enabled
    glClearColor(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void loadTextures() {
    renderResources.texture1 = loadTexture("texture.tga");
    renderResources.texture2 = loadTexture("texture2.tga");
    renderResources.texture3 = loadTexture("texture3.tga");
    renderResources.texture4 = loadTexture("texture4.tga");
}

void createGlResources() {
    setFixedGlState();
    renderResources.quads = createQuadBuffers();
    loadTextures();
    // Ends the process with status -1 on any failure.
    renderResources.shader = buildShaderProgram();
}

int runDemo(int argc, char** argv) {
    createWindow(&argc, argv);
    createGlResources();
    startMusic();
    // No reshape, idle or mouse callback: the projection stays 16:9 whatever the
    // window's shape, and the keyboard callback is registered by the first tick.
    glutDisplayFunc(onDisplay);
    glutTimerFunc(kTickMilliseconds, onTick, 0);
    glutMainLoop();
    return 0;
}
