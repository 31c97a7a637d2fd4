// The program's three downloads side by side, their progress together, each inflated
// as it arrives, and then the program started. Each file is gzipped; a host that sends
// it with Content-Encoding: gzip has the browser inflate it already. A download cut
// short fails its length, or the inflating (gzip's length and checksum) as a corrupted
// one does, and then nothing of the demo starts.
import {state} from "./state.js";
import {el} from "./view.js";

const files = ["marrowby.js.gz", "marrowby.wasm.gz", "marrowby.data.gz"];
const received = files.map(() => 0), expected = files.map(() => 0);
const quiet = () => {};

// Opened from disk, Chromium and WebKit refuse to fetch the page's own files, but load
// a script of its folder: from-disk.js holds every file the page and the program
// fetch, and fetch() hands them out from there. The page in one file holds that script
// inline, above its own.
export function fetchFromDisk() {
    const kept = ONE_FILE ? Promise.resolve(window.marrowbyFromDisk)
        : new Promise((resolve, reject) => {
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

function showProgress() {
    const total = expected.reduce((a, b) => a + b), got = received.reduce((a, b) => a + b);
    // Until every size is known, and for good where a host sends none, the bar only
    // says that the download goes on.
    if (state.phase !== "loading" || expected.includes(0) || expected.includes(-1)) return;
    el.progress.max = total;
    el.progress.value = Math.min(got, total);
    el.message.textContent = "Loading the demo… " + Math.round(Math.min(got, total) / 1e3) +
        " of " + Math.round(total / 1e3) + " kB";
}

// A stream's bytes inflated as they come: {write(bytes), close()} and `done`, the
// whole, or a failure where gzip's check fails.
function inflater() {
    const stream = new DecompressionStream("gzip"), writer = stream.writable.getWriter();
    const done = new Response(stream.readable).arrayBuffer();
    done.catch(quiet);
    return {
        write: (bytes) => writer.write(bytes).catch(quiet),
        close: () => writer.close().catch(quiet),
        done,
    };
}

async function download(name, i) {
    const response = await fetch(name).catch((error) => {
        throw new Error(name + " did not arrive (" + error.message + ")");
    });
    if (!response.ok) throw new Error(name + " did not arrive (HTTP " + response.status + ")");
    expected[i] = Number(response.headers.get("Content-Length")) || -1;
    const reader = response.body.getReader(), plain = [];
    let gzipped = null;
    for (;;) {
        const {done, value} = await reader.read().catch((error) => {
            throw new Error(name + " was cut short (" + error.message + ")");
        });
        if (done) break;
        received[i] += value.length;
        showProgress();
        if (gzipped === null) gzipped = value[0] === 0x1f && value[1] === 0x8b ? inflater() : false;
        if (gzipped) gzipped.write(value);
        else plain.push(value);
    }
    // Firefox and WebKit end a body cut short by a dropped connection as if it were whole.
    if (received[i] < expected[i]) throw new Error(name + " was cut short");
    if (!gzipped) return new Blob(plain).arrayBuffer();
    gzipped.close();
    try {
        return await gzipped.done;
    } catch (e) {
        throw new Error(name + " arrived damaged or incomplete");
    }
}

// The program from a blob: URL, its compiled module and its package handed over
// through the module object; `trouble` hears what went wrong on the way.
function startProgram(module, [js, compiled, data], trouble) {
    module.instantiateWasm = (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then(
            (instance) => receive(instance, compiled), trouble);
        return {};
    };
    module.getPreloadedPackage = () => data;
    const script = document.createElement("script");
    script.src = URL.createObjectURL(new Blob([js], {type: "text/javascript;charset=utf-8"}));
    script.onerror = () => trouble("its program would not start.");
    document.body.appendChild(script);
}

// Downloads and starts the program of `module`; `trouble(what)` hears why it could not.
export function load(module, trouble) {
    const [jsArrived, wasmArrived, dataArrived] = files.map(download);
    // The program compiles while the images are still on their way.
    const compiling = wasmArrived.then((bytes) => WebAssembly.compile(bytes));
    Promise.all([jsArrived, compiling, dataArrived]).then((arrived) => {
        if (state.phase === "loading") startProgram(module, arrived, trouble);
    }, (error) => trouble(error.message || error));
}
