// A lost WebGL context in a web page. Browsers take a page's context away when a
// phone switches apps or runs short of memory, or a desktop sleeps or updates its
// driver, and give it back only to a page that asks for that. While it is gone
// nothing is drawn (the timer and the music go on); when it comes back every GL
// resource is made again by start-up's own createGlResources, from the files still
// in the in-memory file system, and the next tick draws with the clocks where they
// stand. Nothing calls in here: the watch is set up before main, on the canvas the
// page hands the program, and it writes whether the picture is lost into the page's
// state (Module.state), which the page's message follows.
#include "app/app.h"

#include <emscripten/emscripten.h>
// The version's macros: emcc defines them itself up to some release, <emscripten/version.h>
// from then on.
#if __has_include(<emscripten/version.h>)
#include <emscripten/version.h>
#endif

// app/context_web.js reaches into emscripten's GL layer (GL.buffers and the other
// tables, GLctx's remembered bindings, GL.initExtensions, callUserCallback, ABORT),
// which changes between releases without notice. Another emscripten fails the build
// here: check the watch against it (the browser tests lose and restore the context)
// and then name it.
static_assert(__EMSCRIPTEN_major__ == 3 && __EMSCRIPTEN_minor__ == 1 && __EMSCRIPTEN_tiny__ == 6,
              "app/context_web.js was written against emscripten 3.1.6's GL layer");

// Called from the restore handler in app/context_web.js.
extern "C" EMSCRIPTEN_KEEPALIVE void webRemakeGlResources() {
    createGlResources();
}

// Defined in app/context_web.js.
extern "C" void webWatchGlContext();

namespace {
// Before main: the context is made later, and the listeners must be there first.
[[maybe_unused]] const bool watching = (webWatchGlContext(), true);
} // namespace
