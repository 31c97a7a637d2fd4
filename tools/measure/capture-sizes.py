#!/usr/bin/env python3
"""What a capture costs at each size on this machine: seconds of drawing per second
of video at 60 frames a second (the frames thrown away), seconds for the whole .mp4
(drawing and encoding side by side), each as time passed and as processor time (the
tool's and ffmpeg's, which other work on the machine changes less), and the most
memory the tool and ffmpeg held together. Builds the tools first (build/measure,
Release), prints a Markdown table.
    python3 tools/measure/capture-sizes.py [--seconds 2] [--sizes 1920x1080,3840x2160]"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(ROOT, "build", "measure")
CAPTURE = os.path.join(BUILD, "tools", "capture", "capture")
SIZES = "640x360,1280x720,1920x1080,2560x1440,3840x2160"


def resident_bytes(pid):
    """The resident memory of pid and its children, or 0 once it has gone."""
    total = 0
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = [int(c) for c in f.read().split()]
        with open(f"/proc/{pid}/status") as f:
            total = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return total
    return total + sum(resident_bytes(c) for c in children)


def processor_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(args):
    """(seconds, processor seconds, peak resident bytes of the tool and its children)
    of one capture."""
    peak = [0]
    start, cpu = time.monotonic(), processor_seconds()
    p = subprocess.Popen([CAPTURE, "--data", os.path.join(ROOT, "data"), *args],
                         stderr=subprocess.PIPE)

    def watch():
        while p.poll() is None:
            peak[0] = max(peak[0], resident_bytes(p.pid))
            time.sleep(0.02)

    watcher = threading.Thread(target=watch)
    watcher.start()
    err = p.stderr.read()
    p.wait()
    watcher.join()
    if p.returncode != 0:
        sys.exit(f"capture {' '.join(args)} failed: {err.decode(errors='replace')[-2000:]}")
    return time.monotonic() - start, processor_seconds() - cpu, peak[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=2, help="video length at each size")
    parser.add_argument("--sizes", default=SIZES, help="comma-separated WxH")
    parser.add_argument("--no-build", action="store_true", help="use build/measure as it is")
    args = parser.parse_args()
    if not args.no_build:
        subprocess.run(["cmake", "--preset", "measure"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", BUILD, "-j2", "--target", "capture"], check=True,
                       stdout=subprocess.DEVNULL)
    frames = str(round(args.seconds * 60))
    print("load %.2f %.2f %.2f, %d cores" % (*os.getloadavg(), os.cpu_count()))
    print("| size | drawing, s per s of video (processor s) | .mp4, s per s of video "
          "(processor s) | peak memory |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory() as tmp:
        for size in args.sizes.split(","):
            draw, draw_cpu, _ = timed(["--size", size, "-n", frames, "--raw", "/dev/null"])
            whole, whole_cpu, peak = timed(["--size", size, "-n", frames, "-o",
                                            os.path.join(tmp, "v.mp4")])
            print("| %s | %.2f (%.2f) | %.2f (%.2f) | %d MB |"
                  % (size, draw / args.seconds, draw_cpu / args.seconds, whole / args.seconds,
                     whole_cpu / args.seconds, peak // 1000000))
            sys.stdout.flush()
    print("load %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
