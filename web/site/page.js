// The page's own script (web/site/index.html says what the page does): it downloads,
// inflates and starts the program, and keeps the page's messages, controls and
// service worker. scripts/build-web ships it as page.js, minified.
"use strict";
(function () {
    const canvas = document.getElementById("canvas");
    const veil = document.getElementById("veil");
    const message = document.getElementById("message");
    const progress = document.getElementById("progress");
    const restart = document.getElementById("restart");
    const sound = document.getElementById("sound");
    const stage = document.getElementById("stage");
    let state = "loading"; // loading, running, ended, failed
    let pictureLost = false; // the browser has taken the GL context away for now

    function show(text, offerRestart) {
        message.textContent = text;
        progress.hidden = true;
        restart.hidden = !offerRestart;
        veil.hidden = false;
        updateSoundHint();
    }

    function fail(text) {
        if (state === "ended" || state === "failed") return;
        state = "failed";
        show(text, true);
        // A demo that stopped with an error plays no music on, nor starts it.
        if (window.Module && Module.webMusic) Module.webMusic.stop();
    }

    restart.addEventListener("click", () => location.reload());

    // Fullscreen holds the stage (canvas and messages), not the bar. Browsers keep
    // the first Escape in fullscreen for leaving it; the page says so and leaves
    // that to the browser.
    const fullscreenButton = document.getElementById("fullscreen");
    if (!stage.requestFullscreen) fullscreenButton.hidden = true;
    fullscreenButton.addEventListener("click", () => {
        stage.requestFullscreen().catch(() => {});
    });
    const note = document.getElementById("note");
    let noteTimer = 0;
    document.addEventListener("fullscreenchange", () => {
        clearTimeout(noteTimer);
        note.hidden = !document.fullscreenElement || touchOnly; // no Escape on a phone
        if (!note.hidden) noteTimer = setTimeout(() => { note.hidden = true; }, 5000);
    });

    // A touch screen without a mouse or keyboard: the hints speak of taps, and
    // there is no Escape to speak of.
    const touchOnly = window.matchMedia("(hover: none) and (pointer: coarse)").matches;
    if (touchOnly) {
        sound.textContent = "Tap for sound";
        document.getElementById("keys").hidden = true;
    }

    // Browsers start audio only after the visitor clicks, taps or presses a key. The
    // hint shows while the demo runs and its music can still come and waits for that
    // (app/music_web.cpp reports how the music stands); without it the demo is silent
    // and the page promises nothing.
    let music = "asks";
    function updateSoundHint() {
        sound.hidden = state !== "running" || pictureLost || muted || paused || music !== "asks";
        mute.hidden = state !== "running" || music === "none" || music === "ended";
        pause.hidden = state !== "running" || music === "ended";
        still.hidden = pause.hidden || !stillAsked;
    }

    // The pause: the clocks' tick waits (app/tick_web.js) and nothing new is drawn, the
    // picture staying; the music's audio context is suspended, the loop keeping its
    // place. A visitor whose system asks for reduced motion finds the demo paused on
    // its first frame, and silent, until Play.
    const pause = document.getElementById("pause");
    const still = document.getElementById("still");
    let stillAsked = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    let paused = false, playAgain = null;
    function setPaused(now) {
        if (now === paused) return;
        paused = now;
        pause.textContent = paused ? "Play" : "Pause";
        if (paused) {
            Module.paused = new Promise((resolve) => { playAgain = resolve; });
        } else {
            stillAsked = false;
            Module.paused = null;
            playAgain();
        }
        if (Module.webMusic) Module.webMusic.setPaused(paused);
        updateSoundHint();
    }
    pause.addEventListener("click", () => setPaused(!paused));

    // The sound control: off is silent while the loop goes on, and the choice is
    // kept for the next visit, where a visitor who chose off is not asked for sound.
    // A browser that keeps no storage (turned off, a private window in some) only
    // forgets it.
    const mute = document.getElementById("mute");
    let muted = false;
    try {
        muted = localStorage.getItem("marrowby.sound") === "off";
    } catch (e) {
        // no storage: the sound is on
    }
    mute.setAttribute("aria-pressed", String(muted));
    mute.addEventListener("click", () => {
        muted = !muted;
        mute.setAttribute("aria-pressed", String(muted));
        try {
            localStorage.setItem("marrowby.sound", muted ? "off" : "on");
        } catch (e) {
            // no storage: the choice lasts this visit
        }
        if (Module.webMusic) Module.webMusic.setMuted(muted);
        updateSoundHint();
    });

    // The demo takes every key a character stands for (GLUT stops its default), so
    // a button would not hear Enter or Space; it is pressed here, and the key still
    // reaches the demo, which does nothing with it.
    document.addEventListener("keydown", (event) => {
        const button = event.target;
        if (event.defaultPrevented && !event.repeat && button instanceof HTMLButtonElement &&
            (event.key === "Enter" || event.key === " ")) button.click();
    });

    // A lost GL context: the program asks for it back and stops drawing meanwhile.
    // Most browsers give it back within a moment; one that does not leaves the page
    // with nothing to draw on, and then it offers a fresh start.
    let lostTimer = 0;
    function pictureGone(now) {
        clearTimeout(lostTimer);
        if (now === "lost") {
            if (state !== "running" || pictureLost) return;
            pictureLost = true;
            show("The picture has gone away for a moment. It should come back by itself.", false);
            lostTimer = setTimeout(() => {
                if (state === "running" && pictureLost)
                    show("The picture did not come back. Starting again brings it back.", true);
            }, 5000);
        } else if (pictureLost) {
            pictureLost = false;
            if (state === "running") veil.hidden = true;
        }
        updateSoundHint();
    }

    // A page taken from the back-forward cache goes on where it was (the music
    // follows on its own). One frozen while it was loading may have lost its
    // downloads, and one whose context went meanwhile may hear of it late: neither
    // is left as a dead canvas.
    window.addEventListener("pageshow", (event) => {
        if (!event.persisted) return;
        if (state === "loading") location.reload();
        else if (state === "running" && Module.ctx && Module.ctx.isContextLost())
            pictureGone("lost");
    });

    // The site keeps itself for visits with no network, once this visit's downloads,
    // the music's included, are over, so that it does not compete with them.
    // Opened from disk there is no site to keep, nor to install.
    const fromDisk = location.protocol === "file:";
    let keeping = fromDisk;
    function keepSite() {
        if (keeping || !navigator.serviceWorker) return;
        keeping = true;
        navigator.serviceWorker.register("sw.js").catch(() => {});
        // Chromium holds a check for a new release back while a page in front keeps
        // its compositor busy with large frames drawn in software, as the demo does
        // where WebGL has no GPU: the moment the visitor looks away is the one to ask.
        document.addEventListener("visibilitychange", () => {
            if (document.hidden)
                navigator.serviceWorker.getRegistration().then((r) => r && r.update())
                    .catch(() => {});
        });
    }

    // The runtime ends by throwing its exit status out of whatever called it (the
    // key handler after Escape): that is the end, not an error. Anything else
    // uncaught means the demo could not go on.
    window.addEventListener("error", (event) => {
        if (event.error && event.error.name === "ExitStatus") {
            event.preventDefault();
            return;
        }
        trouble(event.message);
    });

    function trouble(what) {
        fail((state === "loading" ? "The demo could not be loaded: "
                                  : "The demo stopped with an error: ") + what);
    }

    if (!window.DecompressionStream || !window.fetch || !window.ReadableStream) {
        state = "failed";
        show("This browser cannot show the demo: it is too old to unpack the demo's " +
             "compressed files (it needs DecompressionStream).", false);
        return;
    }

    window.Module = {
        paused: null,
        canvas: canvas,
        musicMuted: muted,
        soundControl: mute,
        onGlContext: pictureGone,
        setStatus(text) {
            if (state === "loading" && text === "") {
                state = "running";
                veil.hidden = true;
                updateSoundHint();
                canvas.focus();
                // The manifest (and the icon a browser fetches with it) after the
                // first frame, not competing with what it waits for.
                const manifest = document.createElement("link");
                manifest.rel = "manifest";
                manifest.href = "manifest.webmanifest";
                if (!fromDisk) document.head.appendChild(manifest);
                if (Module.webMusic && Module.webMusic.settled) keepSite();
            }
        },
        onMusic(now, settled) {
            music = now;
            updateSoundHint();
            if (settled && state === "running") keepSite();
        },
        onAbort: trouble,
        onExit(status) {
            if (status === 0) {
                state = "ended";
                show("The demo has ended.", true);
            } else {
                fail("The demo could not start (status " + status + "): its shaders could " +
                     "not be read or built. The browser's console shows why.");
            }
        },
    };

    if (stillAsked) setPaused(true);

    // Opened from disk, Chromium and WebKit refuse to fetch the page's own files, but
    // load a script of its folder: from-disk.js holds every file the page and the
    // program fetch, and fetch() hands them out from there.
    if (fromDisk) {
        const kept = new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = "from-disk.js";
            script.onload = () => resolve(window.marrowbyFromDisk);
            script.onerror = () => reject(new Error("from-disk.js is missing beside index.html"));
            document.head.appendChild(script);
        });
        const fetchFromNetwork = window.fetch;
        window.fetch = (url, options) => kept.then((stored) => {
            if (!stored[url]) return fetchFromNetwork(url, options);
            const text = atob(stored[url]), bytes = new Uint8Array(text.length);
            for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
            return new Response(bytes, {headers: {"Content-Length": String(bytes.length)}});
        });
    }

    // The three downloads side by side, their progress together, each inflated as
    // it arrives. Each file is gzipped; a host that sends it with Content-Encoding:
    // gzip has the browser inflate it already. A download cut short or corrupted
    // fails the inflating (gzip's length and checksum), and then nothing of the demo
    // starts.
    const files = ["marrowby.js.gz", "marrowby.wasm.gz", "marrowby.data.gz"];
    const received = files.map(() => 0), expected = files.map(() => 0);
    function showProgress() {
        const total = expected.reduce((a, b) => a + b), got = received.reduce((a, b) => a + b);
        // Until every size is known, and for good where a host sends none, the bar
        // only says that the download goes on.
        if (state !== "loading" || expected.includes(0) || expected.includes(-1)) return;
        progress.max = total;
        progress.value = Math.min(got, total);
        message.textContent = "Loading the demo… " + Math.round(Math.min(got, total) / 1e3) +
            " of " + Math.round(total / 1e3) + " kB";
    }
    const quiet = () => {};
    async function download(name, i) {
        const response = await fetch(name);
        if (!response.ok) throw new Error(name + " did not arrive (HTTP " + response.status + ")");
        expected[i] = Number(response.headers.get("Content-Length")) || -1;
        const reader = response.body.getReader(), plain = [];
        let inflater = null, inflated = null;
        for (;;) {
            const {done, value} = await reader.read();
            if (done) break;
            received[i] += value.length;
            showProgress();
            if (inflater === null) {
                inflater = value[0] === 0x1f && value[1] === 0x8b;
                if (inflater) {
                    const stream = new DecompressionStream("gzip");
                    inflated = new Response(stream.readable).arrayBuffer();
                    inflated.catch(quiet);
                    inflater = stream.writable.getWriter();
                }
            }
            if (inflater) inflater.write(value).catch(quiet);
            else plain.push(value);
        }
        if (!inflater) return new Blob(plain).arrayBuffer();
        inflater.close().catch(quiet);
        try {
            return await inflated;
        } catch (e) {
            throw new Error(name + " arrived damaged or incomplete");
        }
    }
    const [jsArrived, wasmArrived, dataArrived] = files.map(download);
    // The program compiles while the images are still on their way.
    const compiling = wasmArrived.then((bytes) => WebAssembly.compile(bytes));
    Promise.all([jsArrived, compiling, dataArrived]).then(([js, compiled, data]) => {
        if (state !== "loading") return;
        Module.instantiateWasm = (imports, receive) => {
            WebAssembly.instantiate(compiled, imports).then(
                (instance) => receive(instance, compiled), trouble);
            return {};
        };
        Module.getPreloadedPackage = () => data;
        const script = document.createElement("script");
        script.src = URL.createObjectURL(new Blob([js], {type: "text/javascript;charset=utf-8"}));
        script.onerror = () => fail("The demo could not be loaded: its program would not start.");
        document.body.appendChild(script);
    }, (error) => fail("The demo could not be loaded: " + (error.message || error)));

    // Whether WebGL 2 works here, asked while the downloads go on: a context costs
    // a moment to make. Without it nothing of the demo starts.
    if (!document.createElement("canvas").getContext("webgl2")) {
        state = "failed";
        show("This browser cannot show the demo: it needs WebGL 2, which is not available " +
             "here (it may be turned off, or the graphics driver may be blocked).", false);
    }
})();
