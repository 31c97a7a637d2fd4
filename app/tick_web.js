// The pause of a web page, in emscripten's GLUT timer, which emscripten takes in as a
// library (--js-library, in web/CMakeLists.txt) in place of its own glutTimerFunc:
// while the page's state says paused (Module.state, web/site/page/state.js) the timer
// holds the clocks' tick (app/tick.cpp's onTick) and runs it when the pause ends, so
// the clocks stop and nothing new is drawn. The desktop has no pause. It reaches into
// emscripten's GLUT and runtime: app/context_web.cpp's check of emscripten's version
// holds for it too.
mergeInto(LibraryManager.library, {
    glutTimerFunc__deps: ["$safeSetTimeout", "$getWasmTableEntry", "$runtimeKeepalivePush",
                          "$runtimeKeepalivePop", "$GLUT"],
    glutTimerFunc__sig: "viii",
    glutTimerFunc: function (msec, func, value) {
        function tick() {
            const state = Module.state;
            // A demo that failed stops moving under the page's message: its tick is held for
            // good, the runtime kept alive as by a waiting timer (ending on its own, it would
            // run the program's exit as if the visitor had ended it).
            if (state && state.phase === "failed") {
                runtimeKeepalivePush();
                return;
            }
            if (!state || !state.paused) {
                getWasmTableEntry(func)(value);
                return;
            }
            // The first tick registers the keyboard: a demo paused from its start
            // still ends on Escape.
            if (!GLUT.keyboardFunc) _webListenForKeys();
            // A held tick keeps the runtime alive as a waiting timer does: with no
            // timer left, the runtime would end itself after the next callback.
            runtimeKeepalivePush();
            state.played().then(() => {
                runtimeKeepalivePop();
                safeSetTimeout(tick, 0);
            });
        }
        safeSetTimeout(tick, msec);
    },
});
