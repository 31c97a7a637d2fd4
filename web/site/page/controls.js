// The bar's controls: Fullscreen, the sound control and the pause, each pressed with a
// click, a tap, or Tab to it and Enter or Space. The sound control and the pause only
// change the page's state (state.js); the music and the program's tick follow it.
import {state} from "./state.js";
import {el, touchOnly} from "./view.js";

// Fullscreen holds the stage (canvas and messages), not the bar. Browsers keep the
// first Escape in fullscreen for leaving it; the page says so and leaves that to the
// browser.
function startFullscreen() {
    if (!el.stage.requestFullscreen) el.fullscreen.hidden = true;
    el.fullscreen.addEventListener("click", () => {
        el.stage.requestFullscreen().catch(() => {});
    });
    let noteTimer = 0;
    document.addEventListener("fullscreenchange", () => {
        clearTimeout(noteTimer);
        el.note.hidden = !document.fullscreenElement || touchOnly; // no Escape on a phone
        if (!el.note.hidden) noteTimer = setTimeout(() => { el.note.hidden = true; }, 5000);
    });
}

// The sound control: off is silent while the loop goes on, and the choice is kept for
// the next visit, where a visitor who chose off is not asked for sound. A browser that
// keeps no storage (turned off, a private window in some) only forgets it.
function startSoundControl() {
    try {
        state.set({muted: localStorage.getItem("marrowby.sound") === "off"});
    } catch (e) {
        // no storage: the sound is on
    }
    el.mute.addEventListener("click", () => {
        const muted = !state.muted;
        try {
            localStorage.setItem("marrowby.sound", muted ? "off" : "on");
        } catch (e) {
            // no storage: the choice lasts this visit
        }
        state.set({muted});
    });
}

// The pause stops the motion and the music, the last picture staying. A visitor whose
// system asks for less motion finds the demo paused on its first frame, and silent,
// until Play.
function startPause() {
    if (window.matchMedia("(prefers-reduced-motion: reduce)").matches)
        state.set({paused: true, still: true});
    el.pause.addEventListener("click", () => {
        state.set(state.paused ? {paused: false, still: false} : {paused: true});
    });
}

export function startControls() {
    startFullscreen();
    startSoundControl();
    startPause();
    // The demo takes every key a character stands for (GLUT stops its default), so a
    // button would not hear Enter or Space; it is pressed here, and the key still
    // reaches the demo, which does nothing with it.
    document.addEventListener("keydown", (event) => {
        const button = event.target;
        if (event.defaultPrevented && !event.repeat && button instanceof HTMLButtonElement &&
            (event.key === "Enter" || event.key === " ")) button.click();
    });
}
