#!/usr/bin/env python3
"""The coroutine rules of the design guide, which g++ 12 punishes at run time rather than at
compile time:
  - nothing that owns its captures or members is built inside a `co_await` operand: no lambda,
    no designated-initializer aggregate (name it first, then `co_await run(name)`);
  - no `co_await` inside the condition of an `if` or a `while`.
Usage: coroutine_rules.py [root]"""

import re
import sys

from source_text import code_only, line_of, matching, read, report, root_from_args, source_files

CO_AWAIT = re.compile(r"\bco_await\b")
CONDITION = re.compile(r"\b(?:if|while)\s*(?:constexpr\s*)?\(")
# After these a '[' opens a lambda rather than a subscript.
LAMBDA_BEFORE = set("(,={};:?&|!<>+-*/%^~") | {""}
DESIGNATED = re.compile(r"\{\s*\.[A-Za-z_]\w*\s*[={]")


def operand_end(code, start):
    """Where the expression starting at `start` ends: a ';' or ',' at its own depth, or a bracket
    that closes beyond it."""
    depth = 0
    for k in range(start, len(code)):
        c = code[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return k
            depth -= 1
        elif c in ";," and depth == 0:
            return k
    return len(code)


def lambda_at(code, k):
    """True when the '[' at k opens a lambda."""
    if code.startswith("[[", k):
        return False
    before = code[:k].rstrip()[-1:]
    if before not in LAMBDA_BEFORE and not before == "[":
        return False
    close = matching(code, k)
    if close < 0:
        return False
    after = code[close + 1:].lstrip()
    return after[:1] in ("(", "{") or after.startswith(("mutable", "->", "<"))


def check_file(path, code):
    found = []
    for m in CO_AWAIT.finditer(code):
        end = operand_end(code, m.end())
        operand = code[m.end():end]
        for k, c in enumerate(operand):
            if c == "[" and lambda_at(code, m.end() + k):
                found.append((path, line_of(code, m.start()),
                              "lambda written inside a co_await operand: name it first"))
                break
        else:
            if DESIGNATED.search(operand):
                found.append((path, line_of(code, m.start()),
                              "aggregate temporary inside a co_await operand: name it first"))
    for m in CONDITION.finditer(code):
        close = matching(code, m.end() - 1)
        inner = CO_AWAIT.search(code, m.end(), close if close > 0 else len(code))
        if inner:
            found.append((path, line_of(code, inner.start()),
                          "co_await inside an if/while condition: await into a named value first"))
    return found


def main():
    root = root_from_args()
    findings = []
    for path in source_files(root):
        text = read(root, path)
        if "co_await" in text:
            findings += check_file(path, code_only(text))
    return report(findings, "coroutine rule violation(s)")


if __name__ == "__main__":
    sys.exit(main())
