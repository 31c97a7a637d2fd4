// The shared sources include freeglut's header; emscripten's GLUT has only
// <GL/glut.h>, which declares every other call the demo makes.
#pragma once

#include <GL/glut.h>
#include <cstdarg>

// emscripten's GLUT has no fatal errors of freeglut's kind to hand over (no display to
// open, no visual to choose): the page's own WebGL 2 check speaks for the browser.
inline void glutInitErrorFunc(void (*)(const char*, va_list)) {}
