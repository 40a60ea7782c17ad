#!/usr/bin/env python3
"""Which of the classes and functions named in the design documents ran in a coverage tree.

    tools/build.sh coverage
    tests/e2e/run.sh build/coverage ...           (every run adds to the .gcda files)
    tools/class-coverage.py build/coverage DOC.md... [--details] [--json FILE]

Each document is cut into sections at its level-one headings "# WORD N.M: Title" (those
numbered 0.M only sum up other sections and are left out). A section's names are the
identifiers in backticks in it. A section covers:
  - every member function of the classes it owns: a class is owned by the section that
    names it most often (all of them on a tie);
  - the member functions it names (`Method`, `Method()`, `Class::Method`) of any class it
    names;
  - the free functions it names.
Its functions ran when gcov counted a call of them, or a line of them, in any run. A section is
reached when at least --reached (default 0.5) of its functions ran, partly when some did, not
reached when none did; a section whose names match no function of the tree is unmapped.
Functions are matched by name in every source file of the tree outside tests/ and build/.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

HEADING = re.compile(r"^# \w+ (\d+)\.(\d+): (.+?)\s*$")
NAME = re.compile(r"`([A-Za-z_][A-Za-z0-9_]*(?:::~?[A-Za-z_][A-Za-z0-9_]*)*)")


def gcov_batch(files, build):
    """The JSON documents gcov writes for these .gcno files (a missing .gcda counts zero)."""
    with tempfile.TemporaryDirectory() as scratch:
        done = subprocess.run(["gcov", "--json-format", "--stdout", *files], cwd=scratch,
                              capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"gcov failed on {files[0]}...: {done.stderr[-2000:]}")
    return [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]


def split_name(demangled):
    """'ns::Class<int>::Method(int) const' -> ('ns::Class', 'Method'); a free function's class is ''."""
    text = demangled.replace("(anonymous namespace)", "{anonymous}")
    # The name ends at the first parenthesis outside template arguments; an operator's own
    # symbols ("operator()", "operator<") are part of the name.
    plain, depth, i = "", 0, 0
    while i < len(text):
        m = re.match(r"operator\s*(\(\)|\[\]|<=>|<<=?|>>=?|[^\s(]+|\s[^(]+)", text[i:]) \
            if text.startswith("operator", i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) \
            else None
        if m and depth == 0:
            plain += m.group(0)
            i += m.end()
            continue
        c = text[i]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            break
        elif depth == 0:
            plain += c
        i += 1
    # A leading return type (of template functions) is dropped.
    if " " in plain and "operator" not in plain:
        plain = plain.split(" ")[-1]
    elif "operator" in plain:
        plain = plain[plain.rfind(" ", 0, plain.find("operator")) + 1:]
    parts = [p for p in plain.split("::") if p != "{anonymous}"]
    return "::".join(parts[:-1]), parts[-1]


def collect_functions(build, source_root, jobs):
    """{(source file, demangled name): {'class', 'name', 'ran', 'lines', 'lines_ran'}}."""
    notes = []
    for folder, _, names in os.walk(build):
        notes += [os.path.join(folder, n) for n in names if n.endswith(".gcno")]
    if not notes:
        sys.exit(f"no .gcno files under {build}: build it with tools/build.sh coverage")
    notes = [os.path.abspath(n) for n in sorted(notes)]
    batches = [notes[i:i + 8] for i in range(0, len(notes), 8)]
    functions = {}
    lines = collections.defaultdict(dict)  # file -> line -> count
    line_owner = {}  # (file, line) -> function key
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for documents in pool.map(lambda b: gcov_batch(b, build), batches):
            for document in documents:
                base = document.get("current_working_directory", build)
                for record in document["files"]:
                    path = os.path.normpath(os.path.join(base, record["file"]))
                    relative = os.path.relpath(path, source_root)
                    if relative.startswith("..") or relative.split(os.sep)[0] in ("tests", "build"):
                        continue
                    by_mangled = {}
                    for f in record["functions"]:
                        # A lambda's lines count with the function it is written in.
                        if "{lambda" in f["demangled_name"]:
                            continue
                        key = (relative, f["demangled_name"])
                        entry = functions.get(key)
                        if entry is None:
                            cls, name = split_name(f["demangled_name"])
                            entry = functions[key] = {"class": cls, "name": name, "ran": False,
                                                      "lines": set(), "lines_ran": set(),
                                                      "file": relative, "line": f["start_line"]}
                        entry["ran"] |= f["execution_count"] > 0
                        by_mangled[f["name"]] = key
                    for line in record["lines"]:
                        key = by_mangled.get(line.get("function_name"))
                        if key is None:
                            continue
                        number = line["line_number"]
                        functions[key]["lines"].add(number)
                        if line["count"] > 0:
                            functions[key]["lines_ran"].add(number)
    for entry in functions.values():
        entry["ran"] |= bool(entry["lines_ran"])
    return functions


def read_sections(documents):
    """[(number, title, Counter of names)] in the order of the documents, each number once."""
    sections = collections.OrderedDict()
    for document in documents:
        current = None
        with open(document, encoding="utf-8") as text:
            for line in text:
                if line.startswith("# "):
                    m = HEADING.match(line)
                    current = None
                    if m and m.group(1) != "0":
                        number = f"{m.group(1)}.{m.group(2)}"
                        # A section repeated in a later document is the same section.
                        current = None if number in sections else number
                        if current:
                            sections[current] = (m.group(3), collections.Counter())
                    continue
                if current:
                    sections[current][1].update(NAME.findall(line))
    return [(number, title, names) for number, (title, names) in sections.items()]


def number_key(number):
    return tuple(int(p) for p in number.split("."))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("documents", nargs="+")
    parser.add_argument("--reached", type=float, default=0.5)
    parser.add_argument("--details", action="store_true", help="list each section's functions")
    parser.add_argument("--json", help="write every section's functions to this file")
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    functions = collect_functions(args.build, source_root, args.jobs)
    sections = read_sections(args.documents)

    members = collections.defaultdict(list)  # last part of the class name -> functions
    by_name = collections.defaultdict(list)  # function name -> functions
    for key, entry in functions.items():
        if entry["class"]:
            members[entry["class"].split("::")[-1]].append(key)
        by_name[entry["name"]].append(key)

    # Who owns each class: the section naming it most often.
    most = collections.Counter()
    for _, _, names in sections:
        for name, count in names.items():
            if name in members:
                most[name] = max(most[name], count)

    results = []
    for number, title, names in sections:
        owned = sorted(n for n, c in names.items() if n in members and c == most[n])
        named_classes = {n for n in names if n in members}
        chosen = set()
        for cls in owned:
            chosen.update(members[cls])
        for name in names:
            cls, _, method = name.rpartition("::")
            for key in by_name.get(method, ()):
                owner = functions[key]["class"].split("::")[-1]
                if (cls and owner == cls) or (not cls and (owner in named_classes or not owner)):
                    chosen.add(key)
        ran = [k for k in chosen if functions[k]["ran"]]
        lines = sum(len(functions[k]["lines"]) for k in chosen)
        lines_ran = sum(len(functions[k]["lines_ran"]) for k in chosen)
        if not chosen:
            state = "unmapped"
        elif not ran:
            state = "not reached"
        elif len(ran) >= args.reached * len(chosen):
            state = "reached"
        else:
            state = "partly"
        results.append({"number": number, "title": title, "state": state, "classes": owned,
                        "functions": len(chosen), "ran": len(ran),
                        "lines": lines, "lines_ran": lines_ran,
                        "list": sorted(({"function": functions[k]["class"] + "::" + functions[k]["name"]
                                         if functions[k]["class"] else functions[k]["name"],
                                         "file": f"{functions[k]['file']}:{functions[k]['line']}",
                                         "ran": functions[k]["ran"]} for k in chosen),
                                       key=lambda f: (f["ran"], f["file"]))})

    counts = collections.Counter(r["state"] for r in results)
    print(f"{len(results)} sections: " + ", ".join(f"{counts[s]} {s}" for s in
                                                   ("reached", "partly", "not reached", "unmapped")))
    print(f"{'section':8} {'state':12} {'functions':>11} {'lines':>13}  title [classes]")
    for r in sorted(results, key=lambda r: number_key(r["number"])):
        share = f"{r['lines_ran']}/{r['lines']}"
        print(f"{r['number']:8} {r['state']:12} {r['ran']:>5}/{r['functions']:<5} {share:>13}  "
              f"{r['title']} [{' '.join(r['classes'])}]")
        if args.details:
            for f in r["list"]:
                print(f"           {'ran ' if f['ran'] else 'NOT '} {f['function']}  ({f['file']})")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
