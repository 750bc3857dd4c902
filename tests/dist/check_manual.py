#!/usr/bin/env python3
"""Holds the manual page to the tool's --help: the same commands, the same
options for the tool and for each command (each way round), the exit codes
of the help's epilog, examples whose ffmpeg pipes run, and a page groff
reads without a warning.

Usage: check_manual.py TOOL MANPAGE"""
import os
import re
import subprocess
import sys
import tempfile

tool, page = sys.argv[1], sys.argv[2]
failures = []


def run(*args):
    done = subprocess.run([tool, *args], capture_output=True, text=True)
    if done.returncode != 0:
        failures.append(f"{' '.join(args)} exits {done.returncode}")
    return done.stdout


def help_options(text):
    """The option names of an "Options:" block ("-q,--quiet" gives two)."""
    names = set()
    block = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    for line in block.splitlines():
        match = re.match(r"  (-[^ ]+)", line)
        if match:
            names.update(match.group(1).split(","))
    return names


def help_commands(text):
    block = text.split("\nSubcommands:\n", 1)[1].split("\n\n", 1)[0]
    return {m.group(1) for m in re.finditer(r"^  ([a-z][a-z-]*) ", block, re.M)}


# The page's option names by section: "" for OPTIONS, else the command a
# ".SS" heading names under COMMANDS.
source = open(page, encoding="utf-8").read()
page_options = {}
section = None
previous = ""
for line in source.splitlines():
    tag, previous = previous == ".TP", line
    if line.startswith(".SH "):
        heading = line[4:].strip('"')
        section = "" if heading == "OPTIONS" else None
        commands_part = heading == "COMMANDS"
        continue
    if line.startswith(".SS ") and commands_part:
        section = line[4:].strip('"').split()[0]
        page_options.setdefault(section, set())
        continue
    # An option is documented where it is the tag of a ".TP" paragraph; the
    # tag names it first, and any other name follows ", ".
    if tag and section is not None and re.match(r"\.B[IR]? \\-", line):
        for name in re.findall(r'(?:^\.B[IR]? |" )((?:\\-)+[a-z][a-z\\-]*)', line):
            page_options.setdefault(section, set()).add(name.replace("\\-", "-"))

top = run("--help")
commands = help_commands(top)
documented = set(page_options) - {""}
for name in sorted(commands - documented):
    failures.append(f"command {name} is in --help but not in the page")
for name in sorted(documented - commands):
    failures.append(f"the page documents a command {name} that --help lacks")


def compare(where, have, documented):
    for name in sorted(have - documented):
        failures.append(f"{where}: {name} is in --help but not in the page")
    for name in sorted(documented - have):
        failures.append(f"{where}: the page documents {name}, which --help lacks")


compare("the tool", help_options(top), page_options.get("", set()))
for command in sorted(commands & documented):
    # Every command takes -h,--help; the page says so once, with the tool's.
    have = help_options(run(command, "--help")) - {"-h", "--help"}
    compare(command, have, page_options[command])

# "Exit codes: 0 success, 1 failure, 2 usage error." against EXIT STATUS.
epilog = re.search(r"Exit codes: (.*)\.", top).group(1)
codes = dict(re.match(r"(\d+) (.*)", part).groups() for part in epilog.split(", "))
status = source.split(".SH EXIT STATUS", 1)[1].split("\n.SH ", 1)[0]
listed = dict(re.findall(r"^\.B (\d+)\n(.*)$", status, re.M))
if set(listed) != set(codes):
    failures.append(f"exit codes: --help has {sorted(codes)}, the page {sorted(listed)}")
for code, meaning in codes.items():
    if code in listed and not listed[code].startswith(meaning):
        failures.append(f"exit code {code}: --help says {meaning!r}, the page {listed[code]!r}")

# The examples' ffmpeg pipes, run as written on a short generated source.
examples = source.split(".SH EXAMPLES", 1)[1].split("\n.SH ", 1)[0]
blocks = re.findall(r"^\.RS\n(.*?)^\.RE$", examples, re.M | re.S)
pipes = [block.replace("\\-", "-").strip() for block in blocks]
pipes = [pipe for pipe in pipes if pipe.startswith("ffmpeg -i in.")]
if len(pipes) < 2:
    failures.append(f"the examples hold {len(pipes)} ffmpeg pipes")
with tempfile.TemporaryDirectory() as scratch:
    for source_file in ("in.mp4", "in.mov"):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc=size=64x48:rate=10", "-t", "1", "-pix_fmt",
                        "yuv420p", source_file], cwd=scratch, check=True)
    for pipe in pipes:
        for output in ("out.mp4", "out.y4m"):
            if os.path.exists(os.path.join(scratch, output)):
                os.remove(os.path.join(scratch, output))
        script = f'quorvantix() {{ "$QVX_TOOL" "$@"; }}\nset -o pipefail\n{pipe}\n'
        done = subprocess.run(["bash", "-c", script], cwd=scratch, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True,
                              env={**os.environ, "QVX_TOOL": os.path.abspath(tool)})
        output = re.findall(r"(out\.\w+)", pipe)[-1]
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                "stream=width,height,nb_read_frames", "-of", "csv=p=0",
                                os.path.join(scratch, output)], capture_output=True, text=True)
        if done.returncode != 0 or not probe.stdout.startswith("64,48,"):
            failures.append(f"the example {pipe!r} exits {done.returncode}"
                            f" ({' / '.join(done.stderr.strip().splitlines()[-3:])}) and writes {probe.stdout.strip()!r}")

groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                       capture_output=True, text=True)
if groff.returncode != 0 or groff.stderr:
    failures.append(f"groff: {groff.stderr.strip() or groff.returncode}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print(f"ok: {len(commands)} commands and their options as --help has them,"
          f" exit codes {', '.join(sorted(codes))}, {len(pipes)} pipes run")
sys.exit(1 if failures else 0)
