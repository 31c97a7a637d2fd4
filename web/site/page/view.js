// What the page shows around the picture: the veil over it (a message, the download's
// progress, Start again) and the bar's hints and controls, which follow the page's
// state (state.js) whenever it changes.
import {state} from "./state.js";

const byId = (id) => document.getElementById(id);
export const el = {
    stage: byId("stage"), canvas: byId("canvas"), veil: byId("veil"), message: byId("message"),
    progress: byId("progress"), restart: byId("restart"), note: byId("note"), sound: byId("sound"),
    keys: byId("keys"), fullscreen: byId("fullscreen"), mute: byId("mute"), pause: byId("pause"),
    still: byId("still"),
};

// A touch screen without a mouse or keyboard: the hints speak of taps, and there is
// no Escape to speak of.
export const touchOnly = window.matchMedia("(hover: none) and (pointer: coarse)").matches;

// A message over the picture, with Start again if `offerRestart`.
export function show(text, offerRestart) {
    el.message.textContent = text;
    el.progress.hidden = true;
    el.restart.hidden = !offerRestart;
    el.veil.hidden = false;
}

// Browsers start audio only after the visitor clicks, taps or presses a key. The hint
// shows while the demo moves and its music can still come and waits for that; without
// it the demo is silent and the page promises nothing. The sound control and the
// pause show while the demo is there to control.
function render() {
    const music = state.music;
    el.sound.hidden = state.now !== "running" || state.muted || music !== "asks";
    el.mute.hidden = !state.live || music === "none" || music === "ended";
    el.mute.setAttribute("aria-pressed", String(state.muted));
    el.pause.hidden = !state.live || music === "ended";
    el.pause.textContent = state.paused ? "Play" : "Pause";
    el.still.hidden = el.pause.hidden || !state.still;
}

export function startView() {
    if (touchOnly) {
        el.sound.textContent = "Tap for sound";
        el.keys.hidden = true;
    }
    el.restart.addEventListener("click", () => location.reload());
    state.listen(render);
    render();
}
