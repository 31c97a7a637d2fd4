// The page's state, in one place: the controls, the messages, the lost picture's
// handling, the music and the program's pause all read it here, and hear of each
// change through listen(). The page hands it to the program as Module.state.
//
// What the visitor meets (`now`), in this order of precedence:
//   failed   the demo cannot run here, or stopped with an error
//   ended    Escape ended it
//   loading  its downloads are on their way
//   lost     it runs, but the browser has taken the picture away for now
//   paused   it runs, its clocks and its music held by the visitor (or from the
//            start, for a system that asks for less motion)
//   running  it draws and sounds
// The root element carries `now` as data-state and the music's state as data-music,
// so that the page's own watchers (and its tests) can follow them from outside.

const facts = {
    phase: "loading", // loading, running, ended, failed: written by the page's start and end
    paused: false, // written by the pause control (and the still start)
    still: false, // paused from the start for less motion, until the first Play: the still start
    lost: false, // written by the program's context watch (app/context_web.js), and by the page
    muted: false, // written by the sound control
    // written by the music (app/music_web.js): asks, coming, playing, none, ended
    music: "asks",
    settled: false, // written by the music once its download is over, either way
};
const listeners = [];
let play = () => {}; // keeps the promise `played` of a pause
let played = Promise.resolve();

function now() {
    if (facts.phase !== "running") return facts.phase;
    if (facts.lost) return "lost";
    return facts.paused ? "paused" : "running";
}

// Changes some facts at once and tells every listener, in the order they listened,
// with the facts as they were before. A change made while the listeners hear of
// another waits until they all have, so that each hears of every change once, in order.
const changes = [];
function set(change) {
    changes.push(change);
    if (changes.length > 1) return;
    while (changes.length) {
        const before = {...facts, now: now()};
        Object.assign(facts, changes[0]);
        if (facts.paused !== before.paused) {
            if (facts.paused) played = new Promise((resolve) => { play = resolve; });
            else play();
        }
        const root = document.documentElement;
        root.dataset.state = now();
        root.dataset.music = facts.music;
        for (const listener of listeners) {
            try {
                listener(before);
            } catch (error) {
                // The others still hear of it; the page hears of the error as of any.
                setTimeout(() => { throw error; });
            }
        }
        changes.shift();
    }
}

export const state = {
    get now() { return now(); },
    get phase() { return facts.phase; },
    get paused() { return facts.paused; },
    get still() { return facts.still; },
    get lost() { return facts.lost; },
    get muted() { return facts.muted; },
    get music() { return facts.music; },
    get settled() { return facts.settled; },
    // Whether the demo is there to be seen, heard and controlled: neither loading nor over.
    get live() { return facts.phase === "running"; },
    set,
    listen(listener) { listeners.push(listener); },
    // Kept when the pause ends (at once when there is none): the program's tick waits on it.
    played() { return played; },
};
