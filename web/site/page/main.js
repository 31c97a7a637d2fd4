// The page's script (web/site/index.html says what the page does), in its parts:
// state.js the page's state, view.js what it shows, controls.js the bar's controls,
// picture.js the picture gone away, load.js the downloads and the program's start,
// site.js the manifest and the service worker. scripts/build-web bundles them into
// page.js, minified. This part checks what the browser can do, makes the module
// object the program runs with, and says how the demo ended.
import {state} from "./state.js";
import {el, show, startView} from "./view.js";
import {startControls} from "./controls.js";
import {startPicture} from "./picture.js";
import {fetchFromDisk, load} from "./load.js";
import {fromDisk, startSite} from "./site.js";

// Only the first failure is told, and none after the end; the music hears of it and stops.
function fail(text) {
    if (state.phase === "ended" || state.phase === "failed") return;
    show(text, true);
    state.set({phase: "failed"});
}

function trouble(what) {
    fail((state.phase === "loading" ? "The demo could not be loaded: "
                                    : "The demo stopped with an error: ") + what);
}

// The module object emscripten's runtime reads: the canvas, the page's state, and
// what the page hears from the runtime.
function makeModule() {
    return {
        state,
        canvas: el.canvas,
        soundControl: el.mute, // its presses are no gesture for the music
        setStatus(text) {
            if (state.phase !== "loading" || text !== "") return;
            el.veil.hidden = true;
            state.set({phase: "running"});
            el.canvas.focus();
        },
        onAbort: trouble,
        // Escape after a failure ends what is left of the runtime; the failure stays told.
        onExit(status) {
            if (status === 0) {
                if (state.phase === "failed") return;
                show("The demo has ended.", true);
                state.set({phase: "ended"});
            } else {
                // At start-up, or when the picture came back and its shaders did not build.
                fail((state.phase === "loading" ? "The demo could not start" : "The demo stopped") +
                     " (status " + status + "): its shaders could not be read or built. The " +
                     "browser's console shows why.");
            }
        },
    };
}

// The runtime ends by throwing its exit status out of whatever called it (the key
// handler after Escape): that is the end, not an error. Anything else uncaught means
// the demo could not go on.
window.addEventListener("error", (event) => {
    if (event.error && event.error.name === "ExitStatus") {
        event.preventDefault();
        return;
    }
    trouble(event.message);
});

state.set({});
startView();
startControls();
startPicture();
startSite();
if (!window.DecompressionStream || !window.fetch || !window.ReadableStream) {
    show("This browser cannot show the demo: it is too old to unpack the demo's " +
         "compressed files (it needs DecompressionStream).", false);
    state.set({phase: "failed"});
} else {
    window.Module = makeModule();
    if (fromDisk) fetchFromDisk();
    load(window.Module, trouble);
    // Whether WebGL 2 works here, asked while the downloads go on: a context costs a
    // moment to make. Without it nothing of the demo starts.
    if (!document.createElement("canvas").getContext("webgl2")) {
        show("This browser cannot show the demo: it needs WebGL 2, which is not available " +
             "here (it may be turned off, or the graphics driver may be blocked).", false);
        state.set({phase: "failed"});
    }
}
