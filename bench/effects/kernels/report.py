#!/usr/bin/env python3
"""Runs the effect benchmarks and prints each figure with the ratios that
matter: SSE2 form to plain form, and against libyuv and memcpy of the same
bytes. Usage: report.py PATH/TO/qvx_bench_effects [benchmark options]"""
import json
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = subprocess.run(
        [sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_report_aggregates_only=true"] + sys.argv[2:],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        times[name] = b["real_time"] * scale

    def t(name, size):
        return times.get(f"{name}/{size}")

    # Each row: name, the libyuv operation it is held against ("all": every
    # libyuv path; "ssse3": its 32-byte paths masked off). Times are
    # medians; SSE2/plain and the other ratios are time over time.
    rows = [
        ("CopyLeftRight", "LibyuvMirror"),
        ("CopyTopBottom", "LibyuvCopyFlipped"),
        ("CopyBothWays", "LibyuvRotate180"),
        ("EffectPath/Fliphoriz.Copy", "LibyuvMirror"),
        ("EffectPath/Flipvert.Copy", "LibyuvCopyFlipped"),
        ("EffectPath/Fliphorizvert.Copy", "LibyuvRotate180"),
        ("InPlaceLeftRight", None),
        ("InPlaceTopBottom", None),
        ("InPlaceBothWays", None),
        ("ByteSwapMirror", None),
        ("ByteReverseCopy", None),
        ("ByteSwapRows", None),
        ("EffectPath/Fliphoriz.InPlace", None),
        ("EffectPath/Flipvert.InPlace", None),
        ("EffectPath/Fliphorizvert.InPlace", None),
    ]
    copy_of = {"InPlaceLeftRight": "CopyLeftRight",
               "InPlaceTopBottom": "CopyTopBottom",
               "InPlaceBothWays": "CopyBothWays",
               "EffectPath/Fliphoriz.InPlace": "EffectPath/Fliphoriz.Copy",
               "EffectPath/Flipvert.InPlace": "EffectPath/Flipvert.Copy",
               "EffectPath/Fliphorizvert.InPlace":
                   "EffectPath/Fliphorizvert.Copy"}
    for size in ("1920/1080", "3840/2160"):
        mc = t("Memcpy", size)
        print(f"\n{size.replace('/', 'x')}, format 4 (median of 5, us)")
        print(f"{'kernel':34} {'SSE2':>9} {'plain':>9} {'SSE2/plain':>10} "
              f"{'libyuv':>9} {'SSE2/lib':>9} {'lib16':>9} {'SSE2/l16':>9} "
              f"{'SSE2/memcpy':>11} "
              f"{'in-place/copy':>13}")
        for name, ref in rows:
            s, p = t(f"{name}/sse2", size), t(f"{name}/plain", size)
            if s is None:
                s = t(name, size)
            if s is None:
                continue
            r = t(f"{ref}/all", size) if ref else None
            r16 = t(f"{ref}/ssse3", size) if ref else None
            c = None
            if name in copy_of:
                c = t(f"{copy_of[name]}/sse2", size) or t(copy_of[name], size)
            cells = [f"{name:34}", f"{s:9.1f}",
                     f"{p:9.1f}" if p else f"{'':9}",
                     f"{s / p:10.2f}" if p else f"{'':10}",
                     f"{r:9.1f}" if r else f"{'':9}",
                     f"{s / r:9.2f}" if r else f"{'':9}",
                     f"{r16:9.1f}" if r16 else f"{'':9}",
                     f"{s / r16:9.2f}" if r16 else f"{'':9}",
                     f"{s / mc:11.2f}" if mc else f"{'':11}",
                     f"{s / c:13.2f}" if c else f"{'':13}"]
            print(" ".join(cells))
        for ref in ("LibyuvMirror/all", "LibyuvMirror/ssse3",
                    "LibyuvCopyFlipped/all", "LibyuvCopyFlipped/ssse3",
                    "LibyuvRotate180/all", "LibyuvRotate180/ssse3", "Memcpy"):
            v = t(ref, size)
            if v:
                print(f"{ref:34} {v:9.1f}{'':62}{v / mc:11.2f}")


if __name__ == "__main__":
    main()
