#!/usr/bin/env python3
"""Which of the classes and functions named in the design documents ran in a coverage tree.

    tools/build.sh coverage
    tests/e2e/run.sh build/coverage ...           (every run adds to the .gcda files)
    tools/class-coverage.py build/coverage DOC.md... [--details] [--json FILE]

Each document is cut into sections at its level-one headings "# WORD N.M: Title" (those
numbered 0.M only sum up other sections and are left out). A section's names are the
identifiers in backticks in it. A section covers:
  - every member function of the classes it owns: a class is owned by the sections that name
    it first among the classes of their opening paragraph; failing that, by those that name it
    in their opening paragraph; failing that, by those that name it most often;
  - the member functions it names (`Method`, `Method()`, `Class::Method`) of any class it
    names;
  - the free functions it names;
  - when it owns no class, the member functions it names of any class, when at most three
    classes have a member of that name.
Its functions ran when gcov counted a call of them, or a line of them, in any run. A section is
judged on its own functions, those of the classes it owns (all it covers when it owns none;
--details lists the others after them, marked "+"): it is reached when at least --reached
(default 0.5) of them ran, partly when fewer did;
"built only" when nothing but constructors and destructors of its own classes ran (its objects
were made, as a registry makes every effect's class, and never used), not reached when none of
its functions ran; a section whose names match no function of the tree is unmapped.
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
    """{(source file, line, class, name): {'class', 'name', 'ran', 'lines', 'lines_ran', ...}}."""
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
                        # One source function: the instances of a template, the variants
                        # of a constructor.
                        cls, name = split_name(f["demangled_name"])
                        key = (relative, f["start_line"], cls, name)
                        entry = functions.get(key)
                        if entry is None:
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
    """[(number, title, Counter of names, names of the opening paragraph in order)] in the
    order of the documents, each number once. The opening paragraph is the text before the
    section's second bold heading (its first says what it is for)."""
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
                            sections[current] = (m.group(3), collections.Counter(), [], [0])
                    continue
                if current:
                    _, names, opening, bold = sections[current]
                    if re.match(r"^\*\*[^*]+\*\*\s*$", line):
                        bold[0] += 1
                    found = NAME.findall(line)
                    names.update(found)
                    if bold[0] <= 1:
                        opening += found
    return [(number, title, names, opening) for number, (title, names, opening, _) in sections.items()]


def is_structor(entry):
    """Whether the function is a constructor or destructor of its class."""
    own = entry["class"].split("::")[-1]
    return bool(own) and entry["name"] in (own, "~" + own)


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

    # Who owns each class: the sections that name it first in their opening paragraph, else
    # those that name it there at all, else those that name it most often.
    first, opening_names, most = set(), set(), collections.Counter()
    for number, _, names, opening in sections:
        classes = [n for n in opening if n in members]
        if classes:
            first.add((number, classes[0]))
        opening_names.update((number, n) for n in classes)
        for name, count in names.items():
            if name in members:
                most[name] = max(most[name], count)
    firsts = {n for _, n in first}
    openings = {n for _, n in opening_names}

    def owns(number, name, count):
        if name in firsts:
            return (number, name) in first
        if name in openings:
            return (number, name) in opening_names
        return count == most[name]

    results = []
    for number, title, names, _ in sections:
        owned = sorted(n for n, c in names.items() if n in members and owns(number, n, c))
        named_classes = {n for n in names if n in members}
        chosen = set()
        for cls in owned:
            chosen.update(members[cls])
        for name in names:
            cls, _, method = name.rpartition("::")
            keys = by_name.get(method, ())
            # A section that owns no class names methods of classes it leaves unnamed (the
            # controls of a dialog): a method name of at most three classes is taken as theirs.
            anywhere = not owned and len({functions[k]["class"] for k in keys}) <= 3
            for key in keys:
                owner = functions[key]["class"].split("::")[-1]
                if (cls and owner == cls) or (not cls and (owner in named_classes or not owner or anywhere)):
                    chosen.add(key)
        # The state is judged on the section's own functions: those of the classes it owns
        # (all it names when it owns none); the others it names are listed with them.
        core = [k for k in chosen if not owned or functions[k]["class"].split("::")[-1] in owned]
        ran = [k for k in core if functions[k]["ran"]]
        worked = [k for k in ran if not is_structor(functions[k])]
        lines = sum(len(functions[k]["lines"]) for k in core)
        lines_ran = sum(len(functions[k]["lines_ran"]) for k in core)
        if not core:
            state = "unmapped"
        elif not worked:
            state = "not reached" if not ran else "built only"
        elif len(ran) >= args.reached * len(core):
            state = "reached"
        else:
            state = "partly"
        results.append({"number": number, "title": title, "state": state, "classes": owned,
                        "functions": len(core), "ran": len(ran),
                        "lines": lines, "lines_ran": lines_ran,
                        "list": sorted(({"function": functions[k]["class"] + "::" + functions[k]["name"]
                                         if functions[k]["class"] else functions[k]["name"],
                                         "file": f"{functions[k]['file']}:{functions[k]['line']}",
                                         "ran": functions[k]["ran"], "own": k in core} for k in chosen),
                                       key=lambda f: (not f["own"], f["ran"], f["file"]))})

    counts = collections.Counter(r["state"] for r in results)
    print(f"{len(results)} sections: " + ", ".join(f"{counts[s]} {s}" for s in
                                                   ("reached", "partly", "built only", "not reached", "unmapped")))
    print(f"{'section':8} {'state':12} {'functions':>11} {'lines':>13}  title [classes]")
    for r in sorted(results, key=lambda r: number_key(r["number"])):
        share = f"{r['lines_ran']}/{r['lines']}"
        print(f"{r['number']:8} {r['state']:12} {r['ran']:>5}/{r['functions']:<5} {share:>13}  "
              f"{r['title']} [{' '.join(r['classes'])}]")
        if args.details:
            for f in r["list"]:
                print(f"           {'ran ' if f['ran'] else 'NOT '}{' ' if f['own'] else '+'} {f['function']}  ({f['file']})")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
