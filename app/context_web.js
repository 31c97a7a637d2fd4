// The lost WebGL context's watch, which emscripten takes in as a library
// (--js-library, in web/CMakeLists.txt): app/context_web.cpp sets it up before main
// and says what it does. It writes the page's state (Module.state's lost,
// web/site/page/state.js), which the page's message follows. It reaches into
// emscripten's own GL layer (GL's tables and its record of the context's state, GLctx,
// ABORT): app/context_web.cpp names the emscripten version this was written against,
// and the build fails on another.
mergeInto(LibraryManager.library, {
    $webRestoreGlState__deps: ["$GL"],
    // The tables still map the old names to objects of the lost context. New names come
    // from a counter that never goes back, so they cannot meet the old ones; the old ones
    // are dropped so that none of them reaches the new context, where WebGL would refuse
    // it.
    $webRestoreGlState: function () {
        for (const table of [GL.buffers, GL.textures, GL.programs, GL.shaders, GL.framebuffers,
                             GL.renderbuffers, GL.vaos, GL.queries, GL.samplers,
                             GL.transformFeedbacks, GL.syncs]) {
            if (table) table.fill(null);
        }
        // What the layer remembers of the old context's state: the new one starts at
        // WebGL's defaults. A stale pixel buffer binding would turn the texture uploads'
        // pointers into buffer offsets.
        const ctx = GL.currentContext.GLctx;
        ctx.currentProgram = null;
        ctx.currentArrayBufferBinding = ctx.currentElementArrayBufferBinding = 0;
        ctx.currentPixelPackBufferBinding = ctx.currentPixelUnpackBufferBinding = 0;
        GL.unpackAlignment = 4;
        GL.lastError = 0;
        // Extensions belong to a context: the new one has none enabled yet.
        GL.currentContext.initExtensionsDone = false;
        if (GL.initExtensions) GL.initExtensions(GL.currentContext);
    },

    webWatchGlContext__deps: ["$GL", "$callUserCallback", "glutPostRedisplay",
                              "$webRestoreGlState", "emscripten_force_exit"],
    webWatchGlContext: function () {
        const canvas = Module.canvas, state = Module.state;
        if (!canvas || !state) return;
        // A frame skipped here is not drawn; the timer keeps asking for the next one,
        // which draws once the context is back and made again. The context is gone a
        // moment before the browser says so: a frame in between would only draw into
        // nothing.
        const before = Module.preMainLoop;
        Module.preMainLoop = () => !state.lost && !(Module.ctx && Module.ctx.isContextLost()) &&
                                   (!before || before() !== false);
        canvas.addEventListener("webglcontextlost", (event) => {
            event.preventDefault(); // without it the browser never gives the context back
            if (!state.lost) state.set({lost: true});
        });
        canvas.addEventListener("webglcontextrestored", () => {
            if (!state.lost || typeof GL === "undefined" || !GL.currentContext) return;
            webRestoreGlState();
            // A shader that no longer builds ends the program (status -1), as at start-up.
            // exit() alone would only unwind here while a tick waits (a waiting timer keeps
            // the runtime alive), and the picture would come back with nothing drawn.
            callUserCallback(() => {
                try {
                    _webRemakeGlResources();
                } catch (e) {
                    if (e instanceof ExitStatus) _emscripten_force_exit(e.status);
                    throw e;
                }
            });
            if (ABORT) return;
            state.set({lost: false});
            // A paused demo has no tick to ask for the next frame: its picture comes
            // back at the clocks where they stopped.
            _glutPostRedisplay();
        });
    },
});
