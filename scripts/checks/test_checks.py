#!/usr/bin/env python3
"""Each source check passes on a clean tree and fails on a planted violation, naming its file and
line. Run by ctest (test_source_checks) and by hand: python3 scripts/checks/test_checks.py"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

CLEAN_COROUTINE = """\
QCoro::Task<int> answer(Service &service)
{
    const auto work = [&service]() -> QCoro::Task<int> { co_return 1; };
    const int first = co_await run(work);
    const bool ready = co_await service.ready(); // co_await run([&] {}) in a comment
    if (ready && first > 1'000) {
        co_return co_await service.read(Options(), "if (co_await x)");
    }
    co_return values[co_await service.index()];
}
"""

# (name, check, files of the clean tree, the planted file, its text, the line named)
CASES = [
    ("lambda in a co_await operand", "coroutine_rules.py",
     {"app/src/a.cpp": CLEAN_COROUTINE}, "app/src/b.cpp",
     "QCoro::Task<void> f()\n{\n    co_await run(\n        [text = QString()] { return text; });\n}\n", 3),
    ("designated aggregate in a co_await operand", "coroutine_rules.py",
     {"app/src/a.cpp": CLEAN_COROUTINE}, "tests/area/b.cpp",
     "QCoro::Task<void> f()\n{\n    co_await http.get(path, { .ignoreError = true });\n}\n", 3),
    ("co_await in an if condition", "coroutine_rules.py",
     {"app/src/a.cpp": CLEAN_COROUTINE}, "platform/src/b.cpp",
     "QCoro::Task<void> f()\n{\n    if (const auto v\n        = co_await read()) { }\n}\n", 4),
    ("co_await in a while condition", "coroutine_rules.py",
     {"app/src/a.cpp": CLEAN_COROUTINE}, "app/src/b.cpp",
     "QCoro::Task<void> f()\n{\n    while (!(co_await next())) { }\n}\n", 3),
    ("utils includes config", "include_directions.py",
     {"app/src/config/app_config.h": "", "app/src/utils/money.h": "#include \"utils/clock.h\"\n",
      "app/src/utils/clock.h": ""},
     "app/src/utils/bad.cpp", "#include \"utils/money.h\"\n#include \"config/app_config.h\"\n", 2),
    ("a page includes main", "include_directions.py",
     {"app/src/main/globals.h": "", "app/src/root/my_app.cpp": "#include \"main/globals.h\"\n"},
     "app/src/pages/pin/pin_page.cpp", "\n\n#include \"main/globals.h\"\n", 3),
    ("a service includes a page", "include_directions.py",
     {"app/src/pages/pin/model/pin_state.h": "",
      "app/src/pages/pin/pin_page.cpp": "#include \"pages/pin/model/pin_state.h\"\n"},
     "app/src/services/shift_service.cpp", "#include \"pages/pin/model/pin_state.h\"\n", 1),
    ("server includes peripheral", "include_directions.py",
     {"app/src/peripheral/printer.h": "", "app/src/server/http.h": "#include \"utils/x.h\"\n",
      "app/src/utils/x.h": ""},
     "app/src/server/error_texts.cpp", "#include \"server/http.h\"\n#include \"peripheral/printer.h\"\n", 2),
    ("the core includes Qt Widgets", "include_directions.py",
     {"app/src/theme/colors.h": "#include <QWidget>\n",
      "app/src/pages/pin/models/pin_state.h": "#include <QString>\n"},
     "app/src/pages/pin/models/pin_view_model.h", "#include <QString>\n#include <QLabel>\n", 2),
    ("a shared component's model includes Qt Widgets", "include_directions.py",
     {"app/src/shared/components/menu/models/menu_item.h": "#include <QString>\n",
      "app/src/services/menu_service.cpp": "#include \"shared/components/menu/models/menu_item.h\"\n"},
     "app/src/shared/components/menu/models/menu_rows.h", "#include <QString>\n#include <QWidget>\n", 2),
    ("a screen's model includes another screen", "include_directions.py",
     {"app/src/pages/payment/model/payment_state.h": "",
      "app/src/pages/create_order/state/model/send_pay_flow.h": "#include \"shared/payment/paid.h\"\n",
      "app/src/shared/payment/paid.h": "",
      "app/src/pages/payment/payment_screen.cpp": "#include \"pages/payment/model/payment_state.h\"\n"},
     "app/src/pages/create_order/state/model/cart_flow.cpp",
     "#include \"pages/create_order/state/model/send_pay_flow.h\"\n"
     "#include \"pages/payment/model/payment_state.h\"\n", 2),
    ("a screen's view includes another screen", "include_directions.py",
     {"app/src/pages/create_order/order_details/order_details.h": ""},
     "app/src/pages/order_hub/order_hub_page.cpp",
     "#include \"pages/create_order/order_details/order_details.h\"\n", 1),
    ("printing includes a shared screen helper", "include_directions.py",
     {"app/src/shared/utils/note/note.h": "", "app/src/services/figures.h": "",
      "app/src/peripheral/customer_display/look.cpp": "#include \"shared/utils/note/note.h\"\n",
      "app/src/pages/shifts/model/summary.cpp": "#include \"shared/utils/note/note.h\"\n"},
     "app/src/peripheral/escpos/shift_reads.cpp",
     "#include \"services/figures.h\"\n#include \"shared/utils/note/note.h\"\n", 2),
    ("printing includes a shared controller", "include_directions.py",
     {"app/src/shared/controllers/history.h": "",
      "app/src/pages/settings/printers_tab.cpp": "#include \"shared/controllers/history.h\"\n"},
     "app/src/peripheral/print_manager.cpp", "\n#include \"shared/controllers/history.h\"\n", 2),
    ("the core includes a widget folder", "include_directions.py",
     {"app/src/theme/colors.h": ""},
     "app/src/shared/controllers/history.h", "#include \"theme/colors.h\"\n", 1),
    ("a file off the format", "format_check.sh",
     {"app/src/a.cpp": "int f()\n{\n    return 1;\n}\n"},
     "tests/area/b.cpp", "int f()\n{\n    return 1;\n}\nint   g() { return 2; }\n", 5),
]


def run(check, root):
    command = [os.path.join(HERE, check), root]
    if check.endswith(".py"):
        command.insert(0, sys.executable)
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


class PlantedViolations(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="pos-check-")
        self.addCleanup(shutil.rmtree, root)
        shutil.copy(os.path.join(ROOT, ".clang-format"), root)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    def test_each_check_passes_clean_and_fails_on_its_planted_violation(self):
        for name, check, clean, planted, text, line in CASES:
            with self.subTest(name):
                root = self.tree(clean)
                result = run(check, root)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                os.makedirs(os.path.dirname(os.path.join(root, planted)), exist_ok=True)
                with open(os.path.join(root, planted), "w") as f:
                    f.write(text)
                result = run(check, root)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(f"{planted}:{line}:", result.stdout)
                self.assertEqual(len(result.stdout.strip().splitlines()), 1, result.stdout)


if __name__ == "__main__":
    unittest.main()
