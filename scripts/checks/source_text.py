"""What the source checks share: the project's C++ files and their text without comments or
literals, so that a rule never matches inside a comment or a string."""

import os
import re
import sys

# The folders that hold the project's own C++ code (build folders and generated code stay out).
SOURCE_DIRS = ("app", "platform", "host", "tests", "tools", "bench", "fuzz", "cmake")
EXTENSIONS = (".h", ".cpp")


def root_from_args():
    """The tree to check: the first argument, else the repository holding this script."""
    if len(sys.argv) > 1:
        return os.path.abspath(sys.argv[1])
    return os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def source_files(root, dirs=SOURCE_DIRS):
    """Paths relative to root, sorted, with '/' separators."""
    found = []
    for top in dirs:
        for folder, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs[:] = [d for d in subdirs if not d.startswith((".", "build"))]
            for name in files:
                if name.endswith(EXTENSIONS):
                    found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(p.replace(os.sep, "/") for p in found)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


_RAW_OPEN = re.compile(r'R"([^()\\\s]{0,16})\(')


def code_only(text):
    """The text with comments and the insides of string and character literals blanked (newlines
    kept, so offsets and line numbers stay those of the file)."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, min(end, n)):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == '"':
            raw = _RAW_OPEN.match(text, i - 1) if i > 0 and text[i - 1] == "R" else None
            if raw:
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end + len(close)
            else:
                end = i + 1
                while end < n and text[end] not in '"\n':
                    end += 2 if text[end] == "\\" else 1
                end += 1
            blank(i + 1, end - 1)
            i = end
        elif c == "'":
            # A digit separator (1'000) is not a literal.
            word = re.search(r"[A-Za-z0-9_.]*$", text[max(0, i - 40):i]).group(0)
            if word[:1].isdigit():
                i += 1
                continue
            end = i + 1
            while end < n and text[end] not in "'\n":
                end += 2 if text[end] == "\\" else 1
            blank(i + 1, end)
            i = end + 1
        else:
            i += 1
    return "".join(out)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def matching(text, open_at):
    """The offset of the bracket closing the one at open_at, or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for k in range(open_at, len(text)):
        c = text[k]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return k
    return -1


def report(findings, what):
    """Prints each finding as 'path:line: message' and returns the exit status."""
    for path, line, message in findings:
        print(f"{path}:{line}: {message}")
    sys.stdout.flush()
    if findings:
        print(f"{len(findings)} {what}", file=sys.stderr)
        return 1
    return 0
