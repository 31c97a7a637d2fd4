// The pause of a web page, in emscripten's GLUT: the timer that runs the clocks' tick
// holds it while the page has paused the demo (Module.paused, a promise kept until
// Play) and runs it then, so the clocks stop and nothing new is drawn. Linked with
// --js-library in place of emscripten's own glutTimerFunc; the desktop has no pause.
mergeInto(LibraryManager.library, {
    glutTimerFunc__deps: ["$safeSetTimeout", "$runtimeKeepalivePush", "$runtimeKeepalivePop"],
    glutTimerFunc__sig: "viii",
    glutTimerFunc: function (msec, func, value) {
        function tick() {
            if (!Module.paused) {
                {{{ makeDynCall("vi", "func") }}}(value);
                return;
            }
            // The first tick registers the keyboard: a demo paused from its start
            // still ends on Escape.
            if (!GLUT.keyboardFunc) _webListenForKeys();
            // A held tick keeps the runtime alive as a waiting timer does: with no
            // timer left, the runtime would end itself after the next callback.
            runtimeKeepalivePush();
            Module.paused.then(() => {
                runtimeKeepalivePop();
                safeSetTimeout(tick, 0);
            });
        }
        safeSetTimeout(tick, msec);
    },
});
