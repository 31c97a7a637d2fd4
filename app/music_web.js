// The music's JavaScript, which emscripten takes in as a library (--js-library, in
// web/CMakeLists.txt): app/music_web.cpp calls webMusicStart once the program starts
// and webMusicStop at its exit. What the music does is said there.
//
// It follows the page's state (Module.state, web/site/page/state.js): the sound
// control (muted), the pause (paused), and the demo's end or failure, which stop it.
// It writes there how the music stands (music), and settled once its download is over
// either way:
//   "asks"    sound can still come and waits for a click, a tap or a key
//   "coming"  the visitor has asked; the music is still on its way
//   "playing" the loop has started
//   "none"    no sound: the file did not arrive, could not be decoded, or the
//             browser has no Web Audio
//   "ended"   the demo has ended and the music with it
mergeInto(LibraryManager.library, {
    // The music's own objects (also Module.webMusic): its audio context, made inside the
    // visitor's first gesture, the gain the sound control turns, the decoded loop and
    // the source that plays it.
    $WebMusic: {
        context: null,
        gain: null,
        buffer: null,
        source: null,
        asked: false, // the visitor has clicked, tapped or pressed a key for sound
        // Not pointerdown: the music starting hides the sound hint, and the bar's buttons
        // would move under a press on them before it ends, losing its click.
        events: ["pointerup", "touchend", "click", "keydown"],

        report: function (music) {
            Module.state.set({music});
        },
        over: function () {
            return Module.state.music === "ended";
        },

        play: function () {
            const music = WebMusic;
            if (!music.buffer || !music.context || music.source || music.over()) return;
            music.gain = music.context.createGain();
            music.gain.gain.value = Module.state.muted ? 0 : 1;
            music.gain.connect(music.context.destination);
            const source = music.source = music.context.createBufferSource();
            source.buffer = music.buffer;
            source.loop = true;
            source.connect(music.gain);
            source.start();
            music.report("playing");
        },

        // Resumes a suspended or interrupted context. Outside a gesture a browser may
        // refuse; then the music asks for a click or a tap again.
        wake: function () {
            const music = WebMusic, context = music.context, state = Module.state;
            if (!context || music.over() || state.paused || document.hidden ||
                context.state === "running") return;
            context.resume().catch(() => {}).then(() => {
                if (context.state !== "running" && !state.muted && !music.over() &&
                    !document.hidden && music.source) music.report("asks");
            });
        },

        // A click, a tap or a key anywhere on the page.
        ask: function (event) {
            const state = Module.state;
            if (WebMusic.over() || state.muted || state.paused ||
                (event.type === "keydown" && event.key === "Escape")) return;
            // The sound control's own presses: turning the sound off must not start it first.
            const control = Module.soundControl;
            if (!control || !(event.target instanceof Node) || !control.contains(event.target))
                WebMusic.start();
        },

        // The visitor's gesture: the context is made and resumed inside it, which is
        // when browsers let it sound.
        start: function () {
            const music = WebMusic;
            music.asked = true;
            if (Module.state.paused) return;
            if (!music.context) {
                const Context = window.AudioContext || window.webkitAudioContext;
                try {
                    music.context = new Context();
                } catch (error) {
                    // Refused (too many contexts open, audio turned off): silent, not failed.
                    music.silent(error.message, Module.state.settled);
                    return;
                }
                music.context.addEventListener("statechange", () => {
                    if (music.over()) return;
                    if (music.context.state === "running" && music.source) music.report("playing");
                    else if (music.context.state === "interrupted" || !document.hidden) music.wake();
                });
            }
            if (document.hidden) return;
            if (music.context.state !== "running") music.context.resume().catch(() => {});
            if (music.buffer) {
                if (music.source) music.report("playing");
                else music.play();
            } else if (Module.state.music === "asks") {
                music.report("coming");
            }
        },

        // What the page's state changes for the music: turned on by the sound control
        // or Play, a gesture lets the sound start; paused, the context is suspended and
        // nothing resumes it but Play; the demo over, the music stops.
        follow: function (before) {
            const music = WebMusic, state = Module.state;
            if (music.over()) return;
            if (state.phase === "ended" || state.phase === "failed") {
                music.stop();
                return;
            }
            if (state.muted !== before.muted) {
                if (music.gain) music.gain.gain.value = state.muted ? 0 : 1;
                if (!state.muted && state.music !== "none") music.start();
            }
            if (state.paused !== before.paused) {
                if (state.paused) {
                    if (music.context) music.context.suspend().catch(() => {});
                } else if (music.context) {
                    music.wake();
                } else if (!state.muted && state.music !== "none") {
                    music.start();
                }
            }
        },

        stop: function () {
            const music = WebMusic;
            if (music.over()) return;
            for (const e of music.events) window.removeEventListener(e, music.ask, true);
            if (music.source) music.source.stop();
            if (music.context) music.context.close().catch(() => {});
            music.report("ended");
        },

        // `settled` unless the download still goes on.
        silent: function (why, settled = true) {
            const music = WebMusic;
            for (const e of music.events) window.removeEventListener(e, music.ask, true);
            if (why) console.warn("marrowby: the demo runs silently:", why);
            Module.state.set(music.over() ? {settled} : {settled, music: "none"});
        },

        // Decoded without a running audio context, which only a gesture may start.
        // Where the browser cannot (Safari before 18.4 has no Ogg Vorbis), the page's
        // own decoder does it: fetched only then.
        decode: function (data) {
            const kept = data.slice(0); // decodeAudioData takes the bytes it is given
            return new OfflineAudioContext(2, 1, 44100).decodeAudioData(data)
                .catch(() => WebMusic.decodeHere(new Uint8Array(kept)));
        },

        // vorbis.wasm.gz: stb_vorbis, built by web/vorbis/vorbis.c into a module with no
        // runtime around it; the file goes in, planar float channels come out.
        decodeHere: function (ogg) {
            const inflate = (bytes) => {
                // A host that sent it with Content-Encoding: gzip had it inflated.
                const head = new Uint8Array(bytes, 0, 2);
                if (head[0] !== 0x1f || head[1] !== 0x8b) return bytes;
                const stream = new Blob([bytes]).stream();
                return new Response(stream.pipeThrough(new DecompressionStream("gzip")))
                    .arrayBuffer();
            };
            return WebMusic.fetchWhole("vorbis.wasm.gz", inflate)
                .then((bytes) => WebAssembly.instantiate(bytes, {
                    env: {emscripten_notify_memory_growth() {}},
                }))
                .then(({instance}) => WebMusic.samples(instance.exports, ogg));
        },

        // A file of the site, its bytes (handed to `use`, if given), or a failure that names it. Firefox
        // and WebKit end a body cut short by a dropped connection as if it were whole (a
        // music file cut short would still decode, and loop early): its length tells.
        fetchWhole: function (name, use) {
            return fetch(name)
                .then((response) => {
                    if (!response.ok) throw new Error("HTTP " + response.status);
                    return response.arrayBuffer().then((bytes) => {
                        if (bytes.byteLength < Number(response.headers.get("Content-Length")))
                            throw new Error("cut short");
                        return bytes;
                    });
                })
                .then(use)
                .catch((error) => { throw new Error(name + ": " + error.message); });
        },

        // The whole file decoded by the page's decoder into an AudioBuffer.
        samples: function (decoder, ogg) {
            decoder._initialize();
            const input = decoder.vorbisInput(ogg.length);
            new Uint8Array(decoder.memory.buffer, input, ogg.length).set(ogg);
            const frames = decoder.vorbisDecode(input, ogg.length);
            if (frames <= 0) throw new Error("marrowby.ogg is no Ogg Vorbis file");
            const channels = decoder.vorbisChannels();
            const buffer = new AudioBuffer({
                length: frames, numberOfChannels: channels, sampleRate: decoder.vorbisRate(),
            });
            const samples = new Float32Array(decoder.memory.buffer, decoder.vorbisSamples(),
                                             frames * channels);
            for (let c = 0; c < channels; c++)
                buffer.copyToChannel(samples.subarray(c * frames, (c + 1) * frames), c);
            return buffer;
        },

        begin: function () {
            const music = Module.webMusic = WebMusic;
            Module.state.listen(music.follow);
            if (!(window.AudioContext || window.webkitAudioContext) ||
                !window.OfflineAudioContext || !window.fetch) {
                music.silent();
                return;
            }
            document.addEventListener("visibilitychange", () => {
                if (!music.context || music.over()) return;
                if (document.hidden) music.context.suspend().catch(() => {});
                else music.wake();
            });
            // A page taken from the back-forward cache shows again without a visibility
            // change in some browsers.
            window.addEventListener("pageshow", (event) => { if (event.persisted) music.wake(); });
            for (const e of music.events) window.addEventListener(e, music.ask, true);
            music.report("asks");
            music.fetchWhole("marrowby.ogg")
                .then(music.decode)
                .then((buffer) => {
                    music.buffer = buffer;
                    Module.state.set({settled: true});
                    if (music.over()) return;
                    if (music.asked) music.play();
                    else music.report("asks");
                })
                .catch((error) => music.silent(error.message || error));
        },
    },

    webMusicStart__deps: ["$WebMusic"],
    webMusicStart: function () {
        WebMusic.begin();
    },

    webMusicStop__deps: ["$WebMusic"],
    webMusicStop: function () {
        WebMusic.stop();
    },
});
