// The music's JavaScript, which emscripten takes in as a library (--js-library, in
// web/CMakeLists.txt): app/music_web.cpp calls webMusicStart once the program starts
// and webMusicStop at its exit. What the music does is said there.
//
// The page hears how things stand through Module.onMusic(state, settled):
//   "asks"    sound can still come and waits for a click, a tap or a key
//   "coming"  the visitor has asked; the music is still on its way
//   "playing" the loop has started
//   "none"    no sound: the file did not arrive, could not be decoded, or the
//             browser has no Web Audio
//   "ended"   the demo has ended and the music with it
// settled is true once the download has finished either way.
mergeInto(LibraryManager.library, {
    webMusicStart: function () {
        const Context = window.AudioContext || window.webkitAudioContext;
        const music = Module.webMusic = {
            context: null, gain: null, buffer: null, source: null, asked: false, settled: false,
            ended: false, muted: !!Module.musicMuted, paused: !!Module.paused, state: "asks"
        };
        const events = ["pointerdown", "pointerup", "touchend", "click", "keydown"];
        function report(state) {
            music.state = state;
            if (Module.onMusic) Module.onMusic(state, music.settled);
        }
        function play() {
            if (!music.buffer || !music.context || music.source || music.ended) return;
            music.gain = music.context.createGain();
            music.gain.gain.value = music.muted ? 0 : 1;
            music.gain.connect(music.context.destination);
            const source = music.source = music.context.createBufferSource();
            source.buffer = music.buffer;
            source.loop = true;
            source.connect(music.gain);
            source.start();
            report("playing");
        }
        // Resumes a suspended or interrupted context. Outside a gesture a browser may
        // refuse; then the music asks for a click or a tap again.
        function wake() {
            const context = music.context;
            if (!context || music.ended || music.paused || document.hidden ||
                context.state === "running") return;
            context.resume().catch(() => {}).then(() => {
                if (context.state !== "running" && !music.muted && !music.ended && !document.hidden &&
                    music.source) report("asks");
            });
        }
        function ask(event) {
            if (music.ended || music.muted || music.paused ||
                (event.type === "keydown" && event.key === "Escape")) return;
            // The sound control's own presses: turning the sound off must not start it first.
            const control = Module.soundControl;
            if (!control || !(event.target instanceof Node) || !control.contains(event.target))
                start();
        }
        function start() {
            music.asked = true;
            if (music.paused) return;
            // Created and resumed inside the visitor's own gesture, which is when
            // browsers let it sound.
            if (!music.context) {
                music.context = new Context();
                music.context.addEventListener("statechange", () => {
                    if (music.ended) return;
                    if (music.context.state === "running" && music.source) report("playing");
                    else if (music.context.state === "interrupted" || !document.hidden) wake();
                });
            }
            if (document.hidden) return;
            if (music.context.state !== "running") music.context.resume().catch(() => {});
            if (music.buffer) {
                if (music.source) report("playing");
                else play();
            } else if (music.state === "asks") report("coming");
        }
        music.setMuted = function (muted) {
            music.muted = !!muted;
            if (music.gain) music.gain.gain.value = music.muted ? 0 : 1;
            // Turned on by a click, a tap or a key: that gesture lets the sound start.
            if (!music.muted && !music.ended && music.state !== "none") start();
        };
        // Paused, the context is suspended and nothing resumes it; Play does, or starts
        // the music if it had not been asked for yet (Play is a gesture too).
        music.setPaused = function (paused) {
            music.paused = !!paused;
            if (music.ended) return;
            if (music.paused) {
                if (music.context) music.context.suspend().catch(() => {});
            } else if (music.context) {
                wake();
            } else if (!music.muted && music.state !== "none") {
                start();
            }
        };
        document.addEventListener("visibilitychange", () => {
            if (!music.context || music.ended) return;
            if (document.hidden) music.context.suspend().catch(() => {});
            else wake();
        });
        // A page taken from the back-forward cache shows again without a visibility
        // change in some browsers.
        window.addEventListener("pageshow", (event) => { if (event.persisted) wake(); });
        music.stop = function () {
            music.ended = true;
            for (const e of events) window.removeEventListener(e, ask, true);
            if (music.source) music.source.stop();
            if (music.context) music.context.close().catch(() => {});
            report("ended");
        };
        function silent() {
            music.settled = true;
            if (!music.ended) report("none");
        }
        if (!Context || !window.OfflineAudioContext || !window.fetch) {
            silent();
            return;
        }
        // Decoded without a running audio context, which only a gesture may start.
        // Where the browser cannot (Safari before 18.4 has no Ogg Vorbis), the page's
        // own decoder does it: fetched only then.
        function decode(data) {
            const kept = data.slice(0); // decodeAudioData takes the bytes it is given
            return new OfflineAudioContext(2, 1, 44100).decodeAudioData(data)
                .catch(() => decodeHere(new Uint8Array(kept)));
        }
        // vorbis.wasm.gz: stb_vorbis, built by web/vorbis/vorbis.c into a module with no
        // runtime around it; the file goes in, planar float channels come out.
        function decodeHere(ogg) {
            return fetch("vorbis.wasm.gz")
                .then(response => {
                    if (!response.ok) throw new Error("vorbis.wasm.gz: HTTP " + response.status);
                    return response.arrayBuffer();
                })
                .then(bytes => {
                    // A host that sent it with Content-Encoding: gzip had it inflated.
                    const head = new Uint8Array(bytes, 0, 2);
                    if (head[0] !== 0x1f || head[1] !== 0x8b) return bytes;
                    const stream = new Blob([bytes]).stream();
                    return new Response(stream.pipeThrough(new DecompressionStream("gzip")))
                        .arrayBuffer();
                })
                .then(bytes => WebAssembly.instantiate(bytes, {
                    env: {emscripten_notify_memory_growth() {}},
                }))
                .then(({instance}) => {
                    const decoder = instance.exports;
                    decoder._initialize();
                    const input = decoder.vorbisInput(ogg.length);
                    new Uint8Array(decoder.memory.buffer, input, ogg.length).set(ogg);
                    const frames = decoder.vorbisDecode(input, ogg.length);
                    if (frames <= 0) throw new Error("marrowby.ogg is no Ogg Vorbis file");
                    const channels = decoder.vorbisChannels();
                    const buffer = new AudioBuffer({
                        length: frames, numberOfChannels: channels,
                        sampleRate: decoder.vorbisRate(),
                    });
                    const samples = new Float32Array(decoder.memory.buffer,
                                                     decoder.vorbisSamples(), frames * channels);
                    for (let c = 0; c < channels; c++)
                        buffer.copyToChannel(samples.subarray(c * frames, (c + 1) * frames), c);
                    return buffer;
                });
        }
        for (const e of events) window.addEventListener(e, ask, true);
        report("asks");
        fetch("marrowby.ogg")
            .then(response => {
                if (!response.ok) throw new Error("marrowby.ogg: HTTP " + response.status);
                return response.arrayBuffer();
            })
            .then(decode)
            .then(buffer => {
                music.buffer = buffer;
                music.settled = true;
                if (music.ended) return;
                if (music.asked) play();
                else report("asks");
            })
            .catch(error => {
                for (const e of events) window.removeEventListener(e, ask, true);
                console.warn("marrowby: the demo runs silently:", error.message || error);
                silent();
            });
    },

    webMusicStop: function () {
        if (Module.webMusic) Module.webMusic.stop();
    },
});
