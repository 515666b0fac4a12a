"""scripts/check-layers on small trees written by the test, with the
repository's layer table: a clean tree passes, and each planted fault, in
the sources or in the table, fails naming its file and line. And the build
(cmake/Layers.cmake) reads the table as the check does, refusing the same
claims alike."""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "check-layers")
REPOSITORY = os.path.join(HERE, "..", "..")
TABLE = "cmake/layers.txt"
with open(os.path.join(REPOSITORY, TABLE), encoding="utf-8") as table_file:
    REAL_TABLE = table_file.read()

# A tree that keeps every rule, with one file in each kind of place.
CLEAN = {
    TABLE: REAL_TABLE,
    "host/video.cpp": '#include "host/video.h"\n#include "host/files.h"\n#include <SDL.h>\n#include <sys/epoll.h>\n',
    "host/video.h": "#pragma once\n",
    "host/files.h": "#pragma once\n",
    "host/tests/video_test.cpp": '#include "host/video.h"\n#include <SDL.h>\n#include "testing/test_support.h"\n',
    "hxlibs/hxcore/generic/text.h": '#include "host/files.h"\n',
    "hxlibs/hxmath/generic/quat.h": '#include "hxlibs/hxcore/generic/text.h"\n',
    "hxlibs/hxanim/hxanim.h": '#include "hxlibs/hxmath/generic/quat.h"\n',
    "tarn_libs/platform/code/image.h": ('#include "hxlibs/hxcore/generic/text.h"\n#include "host/video.h"\n'
                                        '#include <png.h>\n#include <unistd.h>\n'),
    "tarn_libs/platform/tests/fixture.h": '#include "tarn_libs/platform/code/image.h"\n',
    "tarn_libs/platform/tests/image_test.cpp": '#include "tarn_libs/platform/tests/fixture.h"\n'
                                               '#include "testing/memory_device.h"\n',
    "tarn_libs/modules/code/threading/mutex.h": '#include "tarn_libs/platform/code/image.h"\n#include <pthread.h>\n',
    "tarn_libs/modules/code/network/network_manager.h": '#include "tarn_libs/modules/code/threading/mutex.h"\n',
    "tarn_libs/modules/code/gui/gui_skin.h": '#include "tarn_libs/platform/code/image.h"\nclass WM_STYLE_SET;\n',
    "tarn_libs/modules/code/gui/gui_skin_info.cpp": '#include "tarn_libs/modules/code/gui/gui_skin.h"\n',
    "tarn_libs/modules/code/frameworks/base/base_application_framework.h": "#pragma once\n",
    "tarn_libs/modules/code/image_cache.h": '#include "tarn_libs/platform/code/image.h"\n',
    "tarn_libs/modules/code/winman/skin_store/wm_style_set.cpp": '#include "tarn_libs/modules/code/image_cache.h"\n',
    "tarn_libs/modules/code/winman/core/wm_page_manager.h": ('#include "tarn_libs/modules/code/threading/mutex.h"\n'
                                                        '#include "tarn_libs/modules/code/frameworks/base/'
                                                        'base_application_framework.h"\n'
                                                        '#include "tarn_libs/modules/code/image_cache.h"\n'),
    "tarn_libs/modules/code/winman/core/wm_screen_object.cpp": '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n',
    "tarn_libs/modules/code/winman/controls/wm_dialog.h": ('#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n'
                                                  '#include "tarn_libs/modules/code/image_cache.h"\n'),
    "tarn_libs/modules/code/gui/gui_skin.cpp": '#include "tarn_libs/modules/code/gui/gui_skin.h"\n'
                                               '#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"\n',
    "tarn_libs/modules/tests/winman/controls/dialog_test.cpp": ('#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"\n'
                                                       '#include "tarn_libs/modules/code/image_cache.h"\n'
                                                       '#include "tarn_libs/modules/tests/winman/wm_probe.h"\n'),
    # The window manager's tests: one folder per library, and at the top
    # the fixtures that the core's and the controls' tests share.
    "tarn_libs/modules/tests/winman/wm_probe.h": '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n',
    "tarn_libs/modules/tests/winman/core/page_test.cpp": ('#include "tarn_libs/modules/tests/winman/wm_probe.h"\n'
                                                          '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n'
                                                          '#include "testing/test_support.h"\n'),
    "tarn_libs/modules/tests/winman/skin_store/style_test.cpp": '#include "tarn_libs/modules/code/image_cache.h"\n',
    "tarn_libs/modules/tests/network/support.h": '#include "tarn_libs/modules/code/network/network_manager.h"\n',
    "tarn_libs/modules/tests/network/threads/frames_test.cpp": '#include "tarn_libs/modules/tests/network/support.h"\n',
    "autopatch/shared/tests/add_on_fixtures.h": "#pragma once\n",
    "autopatch/shared/code/add_ons_manager.cpp": '#include "tarn_libs/modules/code/gui/gui_skin.h"\n'
                                                 '#include "tarn_libs/modules/code/network/network_manager.h"\n',
    "testing/memory_device.h": '#include "tarn_libs/platform/code/image.h"\n',
    "testing/test_support.h": "#pragma once\n",
    "bench/page_bench.cpp": '#include "tarn_libs/modules/code/gui/gui_skin.h"\n#include "testing/memory_device.h"\n',
    "fuzz/frames_fuzz.cpp": '#include "autopatch/shared/code/add_ons_manager.cpp"\n',
    "build/normal/generated.h": '#include "tarn_libs/modules/code/gui/gui_skin.cpp"\n#include <SDL.h>\n',
}

# (reason, file, its text, what the report must name)
FAULTS = [
    ("the platform includes a module", "tarn_libs/platform/code/image.cpp",
     '#include "tarn_libs/platform/code/image.h"\n#include "tarn_libs/modules/code/threading/mutex.h"\n',
     "tarn_libs/platform/code/image.cpp:2:"),
    ("the thread pool includes the network manager above it", "tarn_libs/modules/code/threading/pool.cpp",
     '#include "tarn_libs/modules/code/network/network_manager.h"\n', "tarn_libs/modules/code/threading/pool.cpp:1:"),
    ("the engine reaches the window manager", "autopatch/shared/code/add_on.cpp",
     '// the add-on records\n\n#include "tarn_libs/modules/code/image_cache.h"\n', "autopatch/shared/code/add_on.cpp:3:"),
    ("the skin class header pulls in the window manager", "tarn_libs/modules/code/gui/gui_skin.h",
     '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n', "tarn_libs/modules/code/gui/gui_skin.h:1:"),
    ("a relative include climbs to a higher layer", "tarn_libs/modules/code/network/wire.cpp",
     '#include "../winman/core/wm_page_manager.h"\n', "tarn_libs/modules/code/network/wire.cpp:1:"),
    ("the window-manager core includes a control", "tarn_libs/modules/code/winman/core/wm_screen_object.cpp",
     '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"\n',
     "tarn_libs/modules/code/winman/core/wm_screen_object.cpp:2:"),
    ("the skin store includes the window-manager core", "tarn_libs/modules/code/winman/skin_store/wm_style_set.cpp",
     '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n', "tarn_libs/modules/code/winman/skin_store/wm_style_set.cpp:1:"),
    ("a headless library includes a desktop service", "hxlibs/hxcore/generic/text.cpp",
     '#include "host/files.h"\n#include "host/video.h"\n', "hxlibs/hxcore/generic/text.cpp:2:"),
    ("the window manager includes the GUI above it", "tarn_libs/modules/code/winman/core/wm_window.cpp",
     '#include "tarn_libs/modules/code/gui/gui_skin.cpp"\n', "tarn_libs/modules/code/winman/core/wm_window.cpp:1:"),
    ("SDL above host", "tarn_libs/platform/code/window.cpp", "#include <SDL.h>\n",
     "tarn_libs/platform/code/window.cpp:1:"),
    ("SDL by its folder above host", "tarn_libs/modules/code/winman/controls/wm_cursor.cpp", '#include "SDL2/SDL_mouse.h"\n',
     "tarn_libs/modules/code/winman/controls/wm_cursor.cpp:1:"),
    ("ICU above host", "hxlibs/hxcore/generic/case.cpp", "#include <unicode/uchar.h>\n",
     "hxlibs/hxcore/generic/case.cpp:1:"),
    ("a Linux-only header above host", "tarn_libs/modules/code/network/poller.cpp",
     "#include <cstdint>\n#include <sys/epoll.h>\n", "tarn_libs/modules/code/network/poller.cpp:2:"),
    ("a Linux-only header in a test", "tarn_libs/platform/tests/memory_test.cpp", "#include <malloc.h>\n",
     "tarn_libs/platform/tests/memory_test.cpp:1:"),
    ("a suite borrows another library's tests folder", "autopatch/shared/tests/add_on_test.cpp",
     '#include "tarn_libs/platform/tests/fixture.h"\n', "autopatch/shared/tests/add_on_test.cpp:1:"),
    ("a benchmark borrows a tests folder", "bench/image_bench.cpp",
     '#include "tarn_libs/platform/tests/fixture.h"\n', "bench/image_bench.cpp:1:"),
    ("a window-manager core test includes a control", "tarn_libs/modules/tests/winman/core/page_test.cpp",
     '#include "tarn_libs/modules/tests/winman/wm_probe.h"\n'
     '#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"\n',
     "tarn_libs/modules/tests/winman/core/page_test.cpp:2:"),
    ("a skin store test includes the window-manager core", "tarn_libs/modules/tests/winman/skin_store/style_test.cpp",
     '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n',
     "tarn_libs/modules/tests/winman/skin_store/style_test.cpp:1:"),
    ("a skin store test reaches the core through the fixtures the core's tests share",
     "tarn_libs/modules/tests/winman/skin_store/style_test.cpp",
     '#include "tarn_libs/modules/tests/winman/wm_probe.h"\n',
     "tarn_libs/modules/tests/winman/skin_store/style_test.cpp:1:"),
    ("the window manager's shared test fixtures include a control", "tarn_libs/modules/tests/winman/wm_probe.h",
     '#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"\n'
     '#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"\n',
     "tarn_libs/modules/tests/winman/wm_probe.h:2:"),
    ("the add-on panel's tests borrow the engine's tests folder, which shares no fixtures",
     "autopatch/shared/tests/panel/panel_test.cpp", '#include "autopatch/shared/tests/add_on_fixtures.h"\n',
     "autopatch/shared/tests/panel/panel_test.cpp:1:"),
    ("a module's tests reach a sibling module", "tarn_libs/modules/tests/network/skin_test.cpp",
     '#include "tarn_libs/modules/code/gui/gui_skin.h"\n', "tarn_libs/modules/tests/network/skin_test.cpp:1:"),
    ("a library includes test support", "tarn_libs/platform/code/device.cpp",
     '#include "testing/memory_device.h"\n', "tarn_libs/platform/code/device.cpp:1:"),
    ("a source in no layer", "tarn_libs/modules/code/stray.cpp", "int stray;\n",
     "tarn_libs/modules/code/stray.cpp"),
]

# Each fault in the table itself: (reason, text replaced, its replacement,
# what the report must name). The first line that a fault reports names the
# line of the table.
TABLE_FAULTS = [
    ("a library built on one listed below it", "hxcore: host\n", "hxcore: host hxmath\n",
     f"{TABLE}:{REAL_TABLE[:REAL_TABLE.index('hxcore: host')].count(chr(10)) + 1}: hxcore is built on hxmath"),
    ("a library built on one that is not listed", "tarn_misc: tarn_platform\n", "tarn_misc: tarn_platfrom\n",
     f"{TABLE}:{REAL_TABLE[:REAL_TABLE.index('tarn_misc: ')].count(chr(10)) + 1}: tarn_misc is built on tarn_platfrom"),
    ("a library listed twice", "starter: tarn_platform\n", "starter: tarn_platform\n    starter/\nstarter: host\n",
     f"{TABLE}:{REAL_TABLE[:REAL_TABLE.index('starter: ')].count(chr(10)) + 3}: starter is listed twice"),
    ("a path claimed twice", "    starter/\n", "    starter/ launcher/\n",
     f'{TABLE}:{REAL_TABLE[:REAL_TABLE.index("    starter/")].count(chr(10)) + 1}: "launcher/" is claimed already'),
    ("a path that climbs out of the repository", "    starter/\n", "    starter/ ../elsewhere/\n",
     f'{TABLE}:{REAL_TABLE[:REAL_TABLE.index("    starter/")].count(chr(10)) + 1}: "../elsewhere/" is no path'),
    ("a line that is neither a library nor paths", "starter: tarn_platform\n", "starter = tarn_platform\n",
     f"{TABLE}:{REAL_TABLE[:REAL_TABLE.index('starter: ')].count(chr(10)) + 1}: expected"),
    ("a tests folder of a library the table no longer lists", "starter: tarn_platform\n    starter/\n",
     "launcher_starter: tarn_platform\n    starter/\n", "scripts/check-layers: the tests in starter/tests/"),
    ("two libraries claim one source alike", "    starter/\n", "    starter/ autopatch/shared/code/add_on_panel.cpp\n",
     "autopatch/shared/code/add_on_panel.cpp: belongs to no layer (claimed alike by autopatch_panel and starter"),
]


def load_check_layers():
    loader = importlib.machinery.SourceFileLoader("check_layers", SCRIPT)
    spec = importlib.util.spec_from_loader("check_layers", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True, check=False)


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_each_planted_fault_fails_naming_file_and_line(self):
        for reason, path, text, named in FAULTS:
            with self.subTest(reason), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict(CLEAN, **{path: text}))
                result = run_check(root)
                self.assertEqual(result.returncode, 1, reason)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertTrue(lines[0].startswith(named), lines[0])

    def test_each_fault_in_the_table_fails_naming_it(self):
        for reason, old, new, named in TABLE_FAULTS:
            with self.subTest(reason), tempfile.TemporaryDirectory() as root:
                self.assertIn(old, REAL_TABLE, reason)
                tree = dict(CLEAN, **{TABLE: REAL_TABLE.replace(old, new, 1)})
                tree["autopatch/shared/code/add_on_panel.cpp"] = "int panel;\n"
                tree["starter/tests/starter_test.cpp"] = "int test;\n"
                write_tree(root, tree)
                result = run_check(root)
                self.assertEqual(result.returncode, 1, reason)
                lines = result.stdout.splitlines()
                self.assertTrue(lines and lines[0].startswith(named), result.stdout)

    def test_the_graph_counts_includes_between_libraries_outside_tests(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            result = subprocess.run([sys.executable, SCRIPT, "--root", root, "--graph"], capture_output=True,
                                    text=True, check=False)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            lines = result.stdout.splitlines()
            for edge in ("host_desktop -> host (1)", "tarn_winman_core -> tarn_skin_store (1)",
                         "tarn_winman_controls -> tarn_skin_store (1)", "tarn_winman_controls -> tarn_winman_core (1)",
                         "tarn_gui -> tarn_winman_controls (1)"):
                self.assertIn(edge, lines)
            # In the table's order, bottom up, and never from a tests folder.
            self.assertEqual(lines.index("host_desktop -> host (1)"), 0)
            self.assertFalse(any(line.startswith("tarn_winman_controls -> tarn_winman_controls") for line in lines))
            self.assertEqual(sum(line.startswith("tarn_winman_controls ->") for line in lines), 2)

    def test_a_tree_without_its_table_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {path: text for path, text in CLEAN.items() if path != TABLE})
            result = run_check(root)
            self.assertEqual(result.returncode, 1)
            self.assertTrue(result.stdout.startswith(f"{TABLE}: unreadable"), result.stdout)

    def test_the_build_compiles_each_source_into_the_library_the_check_gives_it(self):
        # The repository, and a tree whose claims overlap every way: a file
        # and a stem inside a folder, a deeper folder, a program beside.
        overlapping = dict(CLEAN)
        for path in ("tarn_libs/modules/code/winman/core/wm_window.cpp", "tarn_libs/modules/code/winman/controls/wm_grid.cpp",
                     "tarn_libs/modules/code/winman/skin_store/wm_style_set.cpp", "tarn_libs/modules/code/3d/render.cpp",
                     "tarn_libs/modules/code/frameworks/app/client_framework.cpp",
                     "tarn_libs/modules/code/frameworks/base/base_application_framework.cpp",
                     "tarn_libs/modules/code/gui/gui_skin_info.cpp", "tarn_libs/modules/code/gui/gui_skin.cpp",
                     "tarn_libs/modules/code/image_box.cpp", "tarn_libs/modules/code/stray.cpp",
                     "launcher/tools/art.cpp", "launcher/code/page.cpp", "launcher/tests/page_test.cpp",
                     "host/video.cpp", "host/files.cpp"):
            overlapping[path] = "int x;\n"
        check_layers = load_check_layers()
        cmake = os.environ.get("HX_CMAKE") or shutil.which("cmake")
        if cmake is None:
            self.skipTest("no cmake")
        # Claims nested three deep, each level's files given back and forth.
        nested = {
            TABLE: ("outer:\n    a/ a/b/d.cpp a/b/f/h/\nmiddle: outer\n    a/b/ a/e.*\n"
                    "inner: middle\n    a/b/c.* a/b/f/ a/b/f/h/k.cpp\n"),
            "a/x.cpp": "", "a/e.cpp": "", "a/e.h": "", "a/b/y.cpp": "", "a/b/c.cpp": "", "a/b/d.cpp": "",
            "a/b/f/g.cpp": "", "a/b/f/h/k.cpp": "", "a/b/f/h/m.cpp": "", "a/b/f/tests/g_test.cpp": "",
            "a/tests/x_test.cpp": "", "z.cpp": "",
        }
        with tempfile.TemporaryDirectory() as tree, tempfile.TemporaryDirectory() as nested_tree:
            write_tree(tree, overlapping)
            write_tree(nested_tree, nested)
            for root in (os.path.abspath(REPOSITORY), tree, nested_tree):
                with self.subTest(root), tempfile.TemporaryDirectory() as scratch:
                    out = os.path.join(scratch, "sources.txt")
                    subprocess.run([cmake, f"-DHX_LAYER_TABLE={os.path.join(root, TABLE)}", f"-DHX_LAYER_ROOT={root}",
                                    f"-DHX_LAYER_OUT={out}", "-P", os.path.join(HERE, "layer_sources.cmake")],
                                   check=True, capture_output=True)
                    with open(out, encoding="utf-8") as listing:
                        built = sorted(tuple(line.split(" ", 1)) for line in listing.read().splitlines())
                    table = check_layers.LayerTable(os.path.join(root, TABLE), TABLE)
                    self.assertEqual(table.faults, [])
                    checked = sorted((owner, path) for path in check_layers.sources(root)
                                     if path.endswith(".cpp") and not check_layers.is_in_tests(path)
                                     for owner in [table.owner(path)[0]] if owner)
                    self.assertEqual(built, checked)
                    self.assertGreater(len(built), 5)

    def test_the_build_refuses_a_table_that_claims_a_source_alike_as_the_check_does(self):
        cmake = os.environ.get("HX_CMAKE") or shutil.which("cmake")
        if cmake is None:
            self.skipTest("no cmake")
        # (reason, table, files, the libraries named; none where the table
        # is sound). Only claims of files and stems can tie.
        cases = [
            ("a file and a stem", "one:\n    a/ a/b.cpp\ntwo: one\n    a/b.*\n", ["a/b.cpp", "a/c.cpp"], "one and two"),
            ("two stems, on a file that neither stem's own source is", "one:\n    a/b.*\ntwo: one\n    a/b.c.*\n",
             ["a/b.c.d.cpp", "a/b.cpp"], "one and two"),
            ("a header only", "one:\n    a/ a/x.h\ntwo: one\n    a/x.*\n", ["a/x.h", "a/y.cpp"], "one and two"),
            ("three libraries", "one:\n    a/b.c.cpp\ntwo: one\n    a/b.*\nthree: one\n    a/b.c.*\n",
             ["a/b.c.cpp"], "one and three and two"),
            ("one library's file and stem", "one:\n    a/ a/b.cpp a/b.*\n", ["a/b.cpp"], None),
            ("a test file", "one:\n    a/ a/tests/t.cpp\ntwo: one\n    a/tests/t.*\n", ["a/tests/t.cpp", "a/c.cpp"],
             None),
        ]
        check_layers = load_check_layers()
        for reason, table_text, files, named in cases:
            with self.subTest(reason), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict({TABLE: table_text}, **{path: "int x;\n" for path in files}))
                table = check_layers.LayerTable(os.path.join(root, TABLE), TABLE)
                faults = [fault for path in files for fault in [check_layers.place(table, path)[2]] if fault]
                built = subprocess.run([cmake, f"-DHX_LAYER_TABLE={os.path.join(root, TABLE)}",
                                        f"-DHX_LAYER_ROOT={root}", f"-DHX_LAYER_OUT={os.path.join(root, 'sources.txt')}",
                                        "-P", os.path.join(HERE, "layer_sources.cmake")],
                                       capture_output=True, text=True, check=False)
                if named is None:
                    self.assertEqual(faults, [])
                    self.assertEqual(built.returncode, 0, built.stderr)
                else:
                    self.assertEqual(faults, [f"claimed alike by {named} in {TABLE}"])
                    self.assertNotEqual(built.returncode, 0, reason)
                    self.assertIn(f"is claimed alike by {named}", " ".join(built.stderr.split()))

    def test_the_repository_keeps_its_layers(self):
        result = run_check(os.path.join(os.path.dirname(SCRIPT), ".."))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
