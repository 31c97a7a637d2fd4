// What only a served page does once the demo runs: the web app manifest (and the icon
// a browser fetches with it) after the first frame, and the service worker that keeps
// the site for visits with no network once this visit's downloads, the music's
// included, are over, so that neither competes with them. Opened from disk there is
// no site to keep, nor to install; nor for the page in one file (ONE_FILE, set by
// scripts/build-web for that page's script alone), wherever it is opened from, which
// takes its files as a page opened from disk does.
import {state} from "./state.js";

export const fromDisk = ONE_FILE || location.protocol === "file:";
let keeping = fromDisk;

function keepSite() {
    if (keeping || !navigator.serviceWorker) return;
    keeping = true;
    navigator.serviceWorker.register("sw.js").catch(() => {});
    // Chromium holds a check for a new release back while a page in front keeps its
    // compositor busy with large frames drawn in software, as the demo does where
    // WebGL has no GPU: the moment the visitor looks away is the one to ask.
    document.addEventListener("visibilitychange", () => {
        if (document.hidden)
            navigator.serviceWorker.getRegistration().then((r) => r && r.update()).catch(() => {});
    });
}

export function startSite() {
    state.listen((before) => {
        if (fromDisk) return;
        if (before.phase === "loading" && state.phase === "running") {
            const manifest = document.createElement("link");
            manifest.rel = "manifest";
            manifest.href = "manifest.webmanifest";
            document.head.appendChild(manifest);
        }
        if (state.phase === "running" && state.settled) keepSite();
    });
}
