#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the platform probe and sets its rows against what Win32 gives.

Against the simulated desktop (--sim), every row must equal win32-results.txt. With
--wine-source the probe is also built with mingw-w64 and run under Wine in a fresh prefix
inside --work; Wine's rows must equal the simulated desktop's except those listed in
--allowed, which must show exactly the Wine result recorded there. The table of all rows is
printed either way; any other difference fails.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time


def parse_rows(text, source):
    rows = {}
    for line in text.splitlines():
        line = line.rstrip("\r")
        if not line or line.startswith("#"):
            continue
        name, sep, value = line.partition("\t")
        if not sep:
            raise SystemExit(f"{source}: not a row: {line!r}")
        if name in rows:
            raise SystemExit(f"{source}: row {name} twice")
        rows[name] = value
    return rows


def read_allowed(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3 or not parts[2].strip():
                raise SystemExit(f"{path}:{number}: want name<TAB>wine result<TAB>reason")
            allowed[parts[0]] = (parts[1], parts[2])
    return allowed


def run_probe(command, env=None, timeout=120):
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit(f"{command[0]} exited with {done.returncode}")
    return done.stdout, seconds


def run_under_wine(source, include, work):
    compiler = "x86_64-w64-mingw32-g++"
    if not shutil.which(compiler) or not shutil.which("wine"):
        raise SystemExit("mingw-w64 or wine is missing: run tools/install-deps")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    exe = os.path.join(work, "conformance.exe")
    started = time.monotonic()
    subprocess.run([compiler, "-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror",
                    "-I", include, source, "-o", exe, "-static",
                    "-luser32", "-lshell32", "-ladvapi32"], check=True)
    print(f"built with {compiler} in {time.monotonic() - started:.1f} s")
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.join(work, "prefix")
    env["WINEDEBUG"] = "-all"
    # No Mono or Gecko installer prompts in a fresh prefix.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    env["WINEARCH"] = "win64"
    output, seconds = run_probe(["wine", exe], env=env, timeout=240)
    print(f"ran under Wine (fresh prefix) in {seconds:.1f} s")
    # Stop this prefix's wineserver so that nothing outlives the test.
    subprocess.run(["wineserver", "-k"], env=env, check=False)
    return parse_rows(output, "wine")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True, help="the probe built against the simulated desktop")
    ap.add_argument("--expected", required=True, help="the results Win32 gives")
    ap.add_argument("--wine-source")
    ap.add_argument("--include")
    ap.add_argument("--allowed")
    ap.add_argument("--work")
    args = ap.parse_args()

    with open(args.expected, encoding="utf-8") as f:
        expected = parse_rows(f.read(), args.expected)
    sim_text, _ = run_probe([args.sim])
    sim = parse_rows(sim_text, "sim")
    wine = run_under_wine(args.wine_source, args.include, args.work) if args.wine_source else None
    allowed = read_allowed(args.allowed) if args.allowed else {}

    failures = 0
    names = list(expected) + [n for n in sim if n not in expected]
    if wine is not None:
        names += [n for n in wine if n not in names]
        print(f"{'row':40} {'status':9} simulated desktop | Wine")
    else:
        print(f"{'row':40} {'status':9} simulated desktop")
    counts = {"agree": 0, "allowed": 0, "DIFFERS": 0}
    for name in names:
        want = expected.get(name)
        got = sim.get(name)
        notes = []
        status = "agree"
        if want is None or got is None or got != want:
            status = "DIFFERS"
            notes.append(f"Win32 gives {want!r}")
        if wine is not None:
            w = wine.get(name)
            if w != got and status == "agree":
                entry = allowed.get(name)
                if entry and entry[0] == w:
                    status = "allowed"
                    notes.append(entry[1])
                else:
                    status = "DIFFERS"
                    if entry:
                        notes.append(f"allowed only as {entry[0]!r}")
            line = f"{name:40} {status:9} {got} | {w}"
        else:
            line = f"{name:40} {status:9} {got}"
        if notes:
            line += "  (" + "; ".join(notes) + ")"
        print(line)
        counts[status] += 1
        failures += status == "DIFFERS"
    if wine is not None:
        for name, (w, _) in allowed.items():
            if name not in names:
                print(f"{name:40} DIFFERS   listed as allowed but no such row")
                failures += 1
            elif wine.get(name) == sim.get(name):
                print(f"note: {name} is listed as allowed but Wine now agrees")
    print(f"{counts['agree']} agree, {counts['allowed']} allowed to differ, "
          f"{counts['DIFFERS']} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
