#!/usr/bin/env python3
"""Plants one-line faults in source files, one at a time, and sees whether a test catches each.

    scripts/mutants.py --build BUILD_DIR --target T [--target T...] --test 'CMD' [--per-file N] FILE...

Example, the platform layer against its own tests (it edits each file it is given and puts it
back; run it where no one else builds from the same files):
    scripts/mutants.py --build build --target platform_tests \
        --test 'build/tests/platform/platform_tests' --per-file 8 platform/*.cpp

For every FILE it lists the lines a fault can be planted on (a flipped comparison, an off-by-one,
a dropped call, a wrong constant, a swapped branch, true for false), takes up to N of them spread
over the file, and for each one alone: writes the fault, builds the targets, runs the test
command, puts the file back. A fault that does not compile is not counted. The file is always
restored, also on Ctrl-C. Prints one line per fault and a summary; exits 1 when a fault survived.
"""
import argparse, hashlib, re, subprocess, sys

OPERATORS = [
    ("flip ==", r"==", "!="),
    ("flip !=", r"!=", "=="),
    ("< to <=", r" < ", " <= "),
    ("<= to <", r" <= ", " < "),
    ("> to >=", r" > ", " >= "),
    (">= to >", r" >= ", " > "),
    ("&& to ||", r"&&", "||"),
    ("|| to &&", r"\|\|", "&&"),
    ("drop + 1", r" \+ 1\b", ""),
    ("drop - 1", r" - 1\b", ""),
    ("true to false", r"\btrue\b", "false"),
    ("false to true", r"\bfalse\b", "true"),
    ("constant + 1", r"(?<![\w.])([2-9]|[1-9]\d+)(?![\w.'\"])", None),
]
CALL = re.compile(r"^(\s*)(?!return\b|throw\b|if\b|for\b|while\b|case\b|else\b)(::)?[A-Za-z_][\w:.\->]*\(.*\);\s*$")
IF = re.compile(r"^(\s*(?:\} else )?if) \((.*)\)( \{)?\s*$")


def candidates(lines):
    out = []
    for n, line in enumerate(lines):
        s = line.strip()
        # Comments, preprocessor lines, declarations of types and names: nothing to plant there.
        if not s or s.startswith(("#", "//", "*", "/*", "template", "using ", "namespace",
                                  "struct ", "class ", "enum ")) or "static_assert" in s:
            continue
        code = line.split("//")[0]
        for name, pat, rep in OPERATORS:
            m = re.search(pat, code)
            if not m:
                continue
            if rep is None:
                new = code[: m.start()] + str(int(m.group(1)) + 1) + code[m.end():]
            else:
                new = code[: m.start()] + rep + code[m.end():]
            out.append((n, name, new.rstrip() + "\n"))
        m = IF.match(code.rstrip())
        if m:
            out.append((n, "negate if", f"{m.group(1)} (!({m.group(2)})){m.group(3) or ''}\n"))
        if CALL.match(code.rstrip()) and "=" not in code.split("(")[0]:
            out.append((n, "drop call", "\n"))
    return out


def spread(items, count):
    # Deterministic and spread over the file: one fault per line at most, lines evenly apart.
    byline = {}
    for item in items:
        byline.setdefault(item[0], []).append(item)
    lines = sorted(byline)
    if len(lines) > count:
        lines = [lines[i * len(lines) // count] for i in range(count)]
    picked = []
    for n in lines:
        options = byline[n]
        h = int(hashlib.sha1(f"{n}".encode()).hexdigest(), 16)
        picked.append(options[h % len(options)])
    return picked


def run(cmd, timeout):
    try:
        return subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return "timeout"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True, help="the configured build folder")
    p.add_argument("--target", action="append", required=True, help="a target to build (repeat)")
    p.add_argument("--test", required=True, help="shell command that fails when a test fails")
    p.add_argument("--per-file", type=int, default=6, help="faults per file (default 6)")
    p.add_argument("--timeout", type=int, default=300, help="seconds a test run may take")
    p.add_argument("files", nargs="+")
    a = p.parse_args()
    build = "cmake --build {} -j8 {}".format(a.build, " ".join("--target " + t for t in a.target))
    if run(build, 1800) != 0 or run(a.test, a.timeout) != 0:
        sys.exit("the tree does not build or its tests fail before any fault")
    planted = caught = 0
    survivors = []
    for path in a.files:
        original = open(path).read()
        lines = original.splitlines(keepends=True)
        faults = spread(candidates(lines), a.per_file)
        try:
            for n, name, new in faults:
                mutated = lines[:n] + [new] + lines[n + 1:]
                open(path, "w").write("".join(mutated))
                if run(build, 1800) != 0:
                    print(f"{path}:{n + 1}: {name}: does not build", flush=True)
                    continue
                planted += 1
                rc = run(a.test, a.timeout)
                verdict = "caught" if rc != 0 else "SURVIVED"
                caught += rc != 0
                if rc == 0:
                    survivors.append(f"{path}:{n + 1}")
                print(f"{path}:{n + 1}: {name}: {verdict}: {lines[n].strip()}  ->  {new.strip()}", flush=True)
        finally:
            open(path, "w").write(original)
    run(build, 1800)
    print(f"planted {planted}, caught {caught}, survived {planted - caught}")
    sys.exit(1 if survivors else 0)


if __name__ == "__main__":
    main()
