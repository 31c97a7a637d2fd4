#!/usr/bin/env python3
# The page for every visitor, measured on built sites (scripts/build-web DIR), each
# given as NAME=DIR (say before=... after=...): in Chromium, Firefox ESR and WebKitGTK
# the site opened from disk as a file:// URL, and so the page in one file beside it
# (DIR.html, where there is one) alone in a folder, each in a fresh browser RUNS times
# (default 3: the first frame's times, then the draws, the music after a click,
# Escape, or the message the page shows instead); in Chromium a first visit's bytes and
# time to the first frame on emulated Slow 4G, and the bytes a visit adds where Web
# Audio cannot decode the music (the page's own decoder).
#   bash scripts/with-xvfb /usr/bin/python3 tools/measure/web-visitors.py before=DIR after=DIR [RUNS]
import os
import shutil
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "browser"))
from browser import Browser  # noqa: E402

REFUSE_OGG = ("BaseAudioContext.prototype.decodeAudioData = () =>"
              " Promise.reject(new DOMException('no Ogg here', 'EncodingError'));")
BYTES = "return performance.getEntries().reduce((n, e) => n + (e.transferSize || 0), 0)"


def from_disk(site, engine, runs):
    """What a visitor sees of the site (or the page in one file, alone) opened from disk
    in `engine`, in one line; the first frame's time in each of `runs` fresh browsers."""
    firsts = []
    for run in range(runs):
        with tempfile.TemporaryDirectory() as d:
            copy = shutil.copy(site, d) if site.endswith(".html") else \
                shutil.copytree(site, os.path.join(d, "site"))
            b = Browser(copy, engine=engine, disk=True)
            try:
                b.driver.get(b.url)
                if not b.wait("document.getElementById('veil').hidden &&"
                              " __watch.frames.length >= 10", 30):
                    return "does not run: \"%s\"" % b.js("return message.textContent")
                first, draws = b.js("return [__watch.firstFrameAt, [...new Set(__watch.frames)]]")
                firsts.append("%.2f" % (first / 1e3))
                if run < runs - 1:
                    continue
                b.click()
                music = b.wait("__watch.sources.filter(s => s.started && s.loop).length", 20)
                b.js("const f = Module.onExit; Module.onExit = s => { __watch.exitStatus = s;"
                     " f(s); }")
                b.escape()
                ended = b.wait("__watch.exitStatus === 0", 10)
            finally:
                b.close()
    return "runs: first frame %s s after navigation, %s draws a frame, music after a click %s," \
           " Escape %s" % (", ".join(firsts), "/".join(map(str, draws)),
                           "plays" if music else "silent", "ends it" if ended else "does not end it")


def fallback_bytes(site):
    """(bytes, whether the music plays) of a visit with a click for the music, and the
    same where Web Audio cannot decode it, each in a fresh profile with the cache off."""
    out = []
    for before in ("", REFUSE_OGG):
        b = Browser(site, before=before)
        try:
            b.driver.execute_cdp_cmd("Network.enable", {})
            b.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            b.driver.get(b.url)
            # (Module.webMusic before the page kept its state in Module.state)
            b.wait("veil.hidden && (Module.state || Module.webMusic).settled")
            b.click()
            played = b.wait("__watch.sources.filter(s => s.started).length", 20)
            time.sleep(1)
            out.append((b.js(BYTES), "plays" if played else "silent"))
        finally:
            b.close()
    return out


def main():
    sites = [a.split("=", 1) for a in sys.argv[1:] if "=" in a]
    runs = int(([a for a in sys.argv[1:] if "=" not in a] or [3])[0])
    for name, site in sites:
        site = site.rstrip("/")
        one_file = site + ".html"
        if os.path.exists(one_file):
            print("%s, the page in one file: %s bytes" % (name, format(os.path.getsize(one_file),
                                                                        ",")))
        for engine in ("chromium", "firefox", "webkit"):
            print("%s, from disk in %s: %s" % (name, engine, from_disk(site, engine, runs)))
            if os.path.exists(one_file):
                print("%s, the page in one file from disk in %s: %s"
                      % (name, engine, from_disk(one_file, engine, runs)))
        b = Browser(site)
        try:
            ms, sent = b.first_visit("Slow 4G")
        finally:
            b.close()
        print("%s, first visit on Slow 4G: first frame %.2f s, %s bytes before it"
              % (name, ms / 1e3, format(sent, ",")))
        plain, fallback = fallback_bytes(site)
        print("%s, a visit with the music: %s bytes, music %s; where Web Audio cannot decode it:"
              " %s bytes (%+d), music %s" % (name, format(plain[0], ","), plain[1],
                                             format(fallback[0], ","), fallback[0] - plain[0],
                                             fallback[1]))


if __name__ == "__main__":
    main()
