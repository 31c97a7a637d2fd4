// The picture gone away: the browser has taken the WebGL context (the program's watch,
// app/context_web.js, says so through the page's state, and draws nothing meanwhile).
// Most browsers give it back within a moment; one that does not leaves the page with
// nothing to draw on, and then it offers a fresh start.
import {state} from "./state.js";
import {el, show} from "./view.js";

let timer = 0;

function follow(before) {
    if (state.now === "lost" && before.now !== "lost") {
        show("The picture has gone away for a moment. It should come back by itself.", false);
        timer = setTimeout(() => {
            if (state.now === "lost")
                show("The picture did not come back. Starting again brings it back.", true);
        }, 5000);
    } else if (before.now === "lost" && state.now !== "lost") {
        clearTimeout(timer);
        if (state.live) el.veil.hidden = true;
    }
}

export function startPicture() {
    state.listen(follow);
    // A page taken from the back-forward cache goes on where it was (the music follows
    // on its own). One frozen while it was loading may have lost its downloads, and one
    // whose context went meanwhile may hear of it late: neither is left as a dead canvas.
    window.addEventListener("pageshow", (event) => {
        if (!event.persisted) return;
        if (state.phase === "loading") location.reload();
        else if (state.live && window.Module.ctx && window.Module.ctx.isContextLost())
            state.set({lost: true});
    });
}
