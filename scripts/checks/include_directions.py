#!/usr/bin/env python3
"""Which folder of app/src may include which. Arrows point down only:
  - the core (app_core: everything but theme/, pages/, shared/components/, shared/guards/,
    root/ and peripheral/customer_display/, as POS_UI_DIRS in app/CMakeLists.txt says, with the
    model/ and models/ folders of pages/ and shared/components/ counted as core) never includes
    Qt Widgets or a header of those widget folders;
  - only root/ and main/ include main/ (the container and the start-up live there);
  - nothing under shared/, services/, cache/, server/ or peripheral/ includes pages/;
  - a screen never includes another screen: pages/<a>/ includes nothing of pages/<b>/ (what two
    screens share lives in shared/);
  - printing (peripheral/, but for the customer display, which is a screen of its own) includes
    no screen and no shared screen helper: nothing of pages/, shared/, theme/ or root/;
  - utils/ includes nothing of the application outside utils/;
  - server/ (the transport, the records, the JSON reading) includes only server/ and utils/.
Usage: include_directions.py [root]"""

import glob
import os
import re
import sys

from source_text import report, root_from_args, source_files

SRC = "app/src/"
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)([>"])', re.M)
UI_DIRS = (
    "theme/",
    "pages/",
    "shared/components/",
    "shared/guards/",
    "root/",
    "peripheral/customer_display/",
)
MODEL_DIR = re.compile(r"^(pages|shared/components)/.*/models?/")
NO_PAGES = ("shared/", "services/", "cache/", "server/", "peripheral/")
SCREENS_AND_HELPERS = ("pages/", "shared/", "theme/", "root/")


def widget_headers():
    names = set()
    for folder in glob.glob("/usr/include/*/qt6/QtWidgets") + glob.glob("/usr/include/qt6/QtWidgets"):
        names.update(n for n in os.listdir(folder) if n.startswith("Q") and "." not in n)
    return names or {"QWidget", "QApplication", "QLabel", "QPushButton", "QDialog", "QLayout"}


def screen_of(rel):
    """The screen folder a path below pages/ belongs to ("pages/payment/"), else None."""
    parts = rel.split("/")
    return "/".join(parts[:2]) + "/" if parts[0] == "pages" and len(parts) > 2 else None


def is_printing(rel):
    return rel.startswith("peripheral/") and not rel.startswith("peripheral/customer_display/")


def is_ui(rel):
    return rel.startswith(UI_DIRS) and not MODEL_DIR.match(rel)


def resolve(root, path, target):
    """The included file as a path below app/src, or None when it is not one of ours."""
    here = os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, "/")
    if here.startswith(SRC) and os.path.exists(os.path.join(root, here)):
        return here[len(SRC):]
    if os.path.exists(os.path.join(root, SRC, target)):
        return os.path.normpath(target).replace(os.sep, "/")
    return None


def broken_rule(rel, kind, target, included, widgets):
    if kind == "<":
        if not is_ui(rel) and (target.startswith("QtWidgets") or target in widgets):
            return "the core includes Qt Widgets"
        return None
    if included is None:
        return None
    if not is_ui(rel) and is_ui(included):
        return "the core includes a widget folder's header"
    if included.startswith("main/") and not rel.startswith(("main/", "root/")):
        return "only root/ and main/ include main/"
    if included.startswith("pages/") and rel.startswith(NO_PAGES):
        return "shared/, services/, cache/, server/ and peripheral/ never include pages/"
    if screen_of(rel) and screen_of(included) and screen_of(rel) != screen_of(included):
        return "a screen never includes another screen"
    if is_printing(rel) and included.startswith(SCREENS_AND_HELPERS):
        return "printing never includes screens or shared screen helpers"
    if rel.startswith("utils/") and not included.startswith("utils/"):
        return "utils/ includes only utils/"
    if rel.startswith("server/") and not included.startswith(("server/", "utils/")):
        return "server/ includes only server/ and utils/"
    return None


def main():
    root = root_from_args()
    widgets = widget_headers()
    findings = []
    for path in source_files(root, ("app/src",)):
        rel = path[len(SRC):]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in INCLUDE.finditer(text):
            kind, target = m.group(1), m.group(2)
            included = resolve(root, path, target) if kind == '"' else None
            rule = broken_rule(rel, kind, target, included, widgets)
            if rule:
                line = text.count("\n", 0, m.start()) + 1
                findings.append((path, line, f"#include {kind}{target}{m.group(3)}: {rule}"))
    return report(findings, "include(s) against the folders' direction")


if __name__ == "__main__":
    sys.exit(main())
