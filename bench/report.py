#!/usr/bin/env python3
"""Runs the benchmarks and prints one table: each measure, the reference it
is held against in the same run, the ratio, and the target beside it, at
1920x1080 and 3840x2160, cache-warm and cache-cold.

Usage: report.py BENCH_DIR [--repetitions N] [--filter REGEX]
BENCH_DIR is build/bench/bench. Medians of N repetitions (default 3)."""
import argparse
import json
import os
import re
import subprocess
import sys

SIZES = [("1920/1080", "1080p"), ("3840/2160", "2160p")]
TEMPS = [("0", "warm"), ("1", "cold")]


def run(binary, repetitions, flt):
    args = [binary, "--benchmark_format=json",
            f"--benchmark_repetitions={repetitions}",
            "--benchmark_report_aggregates_only=true"]
    if flt:
        args.append(f"--benchmark_filter={flt}")
    if not os.path.exists(binary):
        print(f"report: {binary} is not built", file=sys.stderr)
        return {}, {}
    out = subprocess.run(args, check=True, capture_output=True,
                         text=True).stdout
    times, counters = {}, {}
    # A filter that matches nothing prints no JSON at all.
    for b in (json.loads(out)["benchmarks"] if out.strip() else []):
        # One repetition gives no aggregates: its one run is the figure.
        wanted = "iteration" if repetitions == 1 else "aggregate"
        if b.get("run_type") != wanted or b.get("error_occurred"):
            continue
        if wanted == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/min_time:[0-9.]+", "", b["run_name"])
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        times[name] = b["real_time"] * scale
        if "peak_bytes" in b:
            counters[name] = b["peak_bytes"]
    return times, counters


def best_tier(times, stem):
    """The figure of the highest tier measured for a kernel (the one this
    machine picks) and its name."""
    for tier in ("avx512", "avx2", "ssse3", "sse2", "plain"):
        if stem.format(tier=tier) in times:
            return times[stem.format(tier=tier)], tier
    return None, None


class Table:
    def __init__(self):
        self.rows = []
        self.misses = 0

    def add(self, measure, reference, ours, theirs, target, unit="x"):
        if ours is None or theirs is None:
            return
        ratio = ours / theirs
        met = ratio <= target
        self.misses += 0 if met else 1
        self.rows.append((measure, reference, ours, theirs, ratio, target,
                          met))

    def add_limit(self, measure, ours, limit_us):
        if ours is None:
            return
        met = ours <= limit_us
        self.misses += 0 if met else 1
        self.rows.append((measure, f"{limit_us / 1000:.1f} ms", ours,
                          limit_us, ours / limit_us, 1.0, met))

    def print(self):
        w0 = max([len(r[0]) for r in self.rows] + [7])
        w1 = max([len(r[1]) for r in self.rows] + [9])
        print(f"{'measure':{w0}}  {'reference':{w1}}  {'ours us':>10}  "
              f"{'ref us':>10}  {'ratio':>6}  {'target':>6}  met")
        for m, r, o, t, q, g, met in self.rows:
            print(f"{m:{w0}}  {r:{w1}}  {o:10.1f}  {t:10.1f}  {q:6.2f}  "
                  f"{'<=' + format(g, '.1f'):>6}  {'yes' if met else 'NO'}")


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("bench_dir")
    p.add_argument("--repetitions", type=int, default=3)
    p.add_argument("--filter", default="")
    a = p.parse_args()
    d = a.bench_dir
    kernels, _ = run(os.path.join(d, "kernels/qvx_bench_kernels"),
                     a.repetitions, a.filter)
    apply, peaks = run(os.path.join(d, "effects/qvx_bench_apply"),
                       a.repetitions, a.filter)
    surface, _ = run(os.path.join(d, "surface/qvx_bench_surface"),
                     a.repetitions, a.filter)
    frei0r, _ = run(os.path.join(d, "plugins/qvx_bench_frei0r"),
                    a.repetitions, a.filter)

    t = Table()
    # The copying paths against the same work written into a new frame of
    # the library, which every copying Apply must hand back: what the
    # effect itself costs beyond the frame it delivers.
    framed = Table()
    for size, sname in SIZES:
        for temp, tname in TEMPS:
            tag = f"{sname} {tname}"
            at = f"{size}/{temp}"
            # The copying flips and mirrors: the kernel alone against memcpy
            # of the bytes it writes.
            for kernel, share in (("CopyLeftRight", "frame"),
                                  ("CopyTopBottom", "frame"),
                                  ("CopyBothWays", "frame"),
                                  ("TableHalfCopy", "half"),
                                  ("WallHalfCopy", "half")):
                ours, tier = best_tier(kernels, kernel + "/{tier}/" + at)
                t.add(f"{kernel} ({tier}) {tag}", f"memcpy {share}", ours,
                      kernels.get(f"Memcpy/{share}/{at}"), 1.1)
            # The frei0r plane splits and joins (1080p only): each reads and
            # writes a frame's bytes, as memcpy of the packed frame does.
            for kernel in ("SplitPixels32", "JoinPixels32"):
                ours, tier = best_tier(kernels, kernel + "/{tier}/" + at)
                t.add(f"{kernel} ({tier}) {tag}", "memcpy rgba", ours,
                      kernels.get(f"MemcpyPixels32/{at}"), 1.2)
            # Every in-place kernel against its own copy form.
            for inplace, copy in (("InPlaceLeftRight", "CopyLeftRight"),
                                  ("InPlaceTopBottom", "CopyTopBottom"),
                                  ("InPlaceBothWays", "CopyBothWays"),
                                  ("TableHalfInPlace", "TableHalfCopy"),
                                  ("WallHalfInPlace", "WallHalfCopy")):
                ours, tier = best_tier(kernels, inplace + "/{tier}/" + at)
                theirs, _ = best_tier(kernels, copy + "/{tier}/" + at)
                t.add(f"{inplace} ({tier}) {tag}", copy, ours, theirs, 1.2)

            # Whole Apply against the libyuv composition of the same work.
            refs = {"FlipHorizontal": ("I420Mirror", 1.0),
                    "FlipVertical": ("I420CopyFlipped", 1.0),
                    "FlipBoth": ("I420Rotate180", 1.0),
                    "RotateLeft": ("RotateLeft", 1.0),
                    "RotateRight": ("RotateRight", 1.0),
                    "TableMirror": ("TableMirror", 1.0),
                    "WallMirror": ("WallMirror", 1.0),
                    "Multiply": ("Multiply", 0.8),
                    "RepeatingCubes": ("Memcpy", 10.0)}
            for effect, (ref, target) in refs.items():
                framed.add(f"{effect} copy {tag}", f"new frame + {ref}",
                           apply.get(f"ApplyEffect/{effect}.copy/{at}"),
                           apply.get(f"RefIntoNewFrame/{ref}/{at}"), target)
                for path in ("copy", "inplace"):
                    t.add(f"{effect} {path} {tag}", f"libyuv {ref}"
                          if ref != "Memcpy" else "memcpy frame",
                          apply.get(f"ApplyEffect/{effect}.{path}/{at}"),
                          apply.get(f"Ref/{ref}/{at}"), target)
            framed.add(f"Lake copy {tag}", "new frame + LakeCopy",
                       apply.get(f"ApplyEffect/Lake.copy/{at}"),
                       apply.get(f"RefIntoNewFrame/LakeCopy/{at}"), 1.0)
            for path, ref in (("copy", "LakeCopy"), ("inplace", "LakeInPlace")):
                t.add(f"Lake {path} {tag}", f"libyuv {ref}",
                      apply.get(f"ApplyEffect/Lake.{path}/{at}"),
                      apply.get(f"Ref/{ref}/{at}"), 1.0)
            for effect in list(refs) + ["Lake"]:
                t.add(f"{effect} inplace / copy {tag}", "its copy path",
                      apply.get(f"ApplyEffect/{effect}.inplace/{at}"),
                      apply.get(f"ApplyEffect/{effect}.copy/{at}"), 1.2)
            if size == "3840/2160" and temp == "0":
                for effect in list(refs) + ["Lake"]:
                    for path in ("copy", "inplace"):
                        t.add_limit(f"{effect} {path} {tag}",
                                    apply.get(f"ApplyEffect/{effect}.{path}/"
                                              f"{at}"), 16667.0)

    # The surface library: each operation beside libyuv's on the same sizes.
    # Names end in /zel or /zel_cold, libyuv's in /libyuv or /libyuv_cold.
    for name, ours in sorted(surface.items()):
        stem, _, variant = name.rpartition("/")
        if variant not in ("zel", "zel_cold"):
            continue
        ref = variant.replace("zel", "libyuv")
        t.add(f"{stem} {variant}", f"libyuv {ref}", ours,
              surface.get(f"{stem}/{ref}"), 1.0)

    # A frei0r plug-in's Update beyond the module's own work on the frame
    # it hands over, against one copy of the frame.
    for size, sname in SIZES:
        for temp, tname in TEMPS:
            at = f"{size}/{temp}"
            copy = frei0r.get(f"FrameCopy/{at}")
            for name in sorted(n for n in frei0r if n.startswith(
                    "Frei0rUpdate/") and n.endswith("/" + at)):
                effect = name.split("/")[1]
                whole = frei0r[name]
                own = frei0r.get(f"ModuleOwn/{effect}/{at}")
                if own is None:
                    continue
                t.add(f"frei0r {effect} beyond the module {sname} {tname}",
                      "one frame copy", max(whole - own, 0.0), copy, 1.0)

    t.print()
    print(f"\n{len(t.rows) - t.misses} of {len(t.rows)} targets met")
    if framed.rows:
        print("\nThe copying paths against the same work written into a new "
              "frame of the library\n(the frame a copying Apply hands back, "
              "its black included):")
        framed.print()
    if peaks:
        # Beside each whole Apply: the most pixel memory the surface library
        # held at once for it beyond the source frames (destinations,
        # temporaries and the buffers it keeps for them).
        print("\nwhole Apply, cache-warm: time and peak pixel memory beyond "
              "the sources")
        print(f"{'effect path':28}  {'1080p ms':>8}  {'MiB':>6}  "
              f"{'2160p ms':>8}  {'MiB':>6}")
        effects = sorted({n.split("/")[1] for n in peaks})
        for e in effects:
            cells = []
            for size, _ in SIZES:
                name = f"ApplyEffect/{e}/{size}/0"
                time = apply.get(name)
                peak = peaks.get(name)
                cells.append(f"{time / 1000:8.2f}" if time else f"{'':8}")
                cells.append(f"{peak / (1 << 20):6.1f}" if peak is not None
                             else f"{'':6}")
            print(f"{e:28}  {cells[0]}  {cells[1]}  {cells[2]}  {cells[3]}")


if __name__ == "__main__":
    sys.exit(main())
