"""scripts/check-layers on small trees written by the test: a clean tree
passes, and each planted fault fails, naming its file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers")

# A tree that keeps every rule, with one file in each kind of place.
CLEAN = {
    "host/video.cpp": '#include "host/video.h"\n#include <SDL.h>\n#include <sys/epoll.h>\n',
    "host/video.h": "#pragma once\n",
    "host/tests/video_test.cpp": '#include "host/video.h"\n#include <SDL.h>\n#include "testing/test_support.h"\n',
    "hxlibs/hxcore/generic/text.h": '#include "host/video.h"\n',
    "hxlibs/hxmath/generic/quat.h": '#include "hxlibs/hxcore/generic/text.h"\n',
    "hxlibs/hxanim/hxanim.h": '#include "hxlibs/hxmath/generic/quat.h"\n',
    "tarn_libs/platform/code/image.h": '#include "hxlibs/hxcore/generic/text.h"\n#include <png.h>\n#include <unistd.h>\n',
    "tarn_libs/platform/tests/fixture.h": '#include "tarn_libs/platform/code/image.h"\n',
    "tarn_libs/platform/tests/image_test.cpp": '#include "tarn_libs/platform/tests/fixture.h"\n'
                                               '#include "testing/memory_device.h"\n',
    "tarn_libs/modules/code/threading/mutex.h": '#include "tarn_libs/platform/code/image.h"\n#include <pthread.h>\n',
    "tarn_libs/modules/code/network/network_manager.h": '#include "tarn_libs/modules/code/threading/mutex.h"\n',
    "tarn_libs/modules/code/gui/gui_skin.h": '#include "tarn_libs/platform/code/image.h"\nclass WM_STYLE_SET;\n',
    "tarn_libs/modules/code/gui/gui_skin_info.cpp": '#include "tarn_libs/modules/code/gui/gui_skin.h"\n',
    "tarn_libs/modules/code/frameworks/base_application_framework.h": "#pragma once\n",
    "tarn_libs/modules/code/winman/wm_page.h": '#include "tarn_libs/modules/code/threading/mutex.h"\n'
                                               '#include "tarn_libs/modules/code/frameworks/base_application_framework.h"\n',
    "tarn_libs/modules/code/image_cache.h": '#include "tarn_libs/modules/code/winman/wm_page.h"\n',
    "tarn_libs/modules/code/gui/gui_skin.cpp": '#include "tarn_libs/modules/code/gui/gui_skin.h"\n'
                                               '#include "tarn_libs/modules/code/image_cache.h"\n',
    "tarn_libs/modules/tests/network/support.h": '#include "tarn_libs/modules/code/network/network_manager.h"\n',
    "tarn_libs/modules/tests/network/threads/frames_test.cpp": '#include "tarn_libs/modules/tests/network/support.h"\n',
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
     '#include "tarn_libs/modules/code/winman/wm_page.h"\n', "tarn_libs/modules/code/gui/gui_skin.h:1:"),
    ("a relative include climbs to a higher layer", "tarn_libs/modules/code/network/wire.cpp",
     '#include "../winman/wm_page.h"\n', "tarn_libs/modules/code/network/wire.cpp:1:"),
    ("the window manager includes the GUI above it", "tarn_libs/modules/code/winman/wm_window.cpp",
     '#include "tarn_libs/modules/code/gui/gui_skin.cpp"\n', "tarn_libs/modules/code/winman/wm_window.cpp:1:"),
    ("SDL above host", "tarn_libs/platform/code/window.cpp", "#include <SDL.h>\n",
     "tarn_libs/platform/code/window.cpp:1:"),
    ("SDL by its folder above host", "tarn_libs/modules/code/winman/wm_cursor.cpp", '#include "SDL2/SDL_mouse.h"\n',
     "tarn_libs/modules/code/winman/wm_cursor.cpp:1:"),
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
    ("a module's tests reach a sibling module", "tarn_libs/modules/tests/network/skin_test.cpp",
     '#include "tarn_libs/modules/code/gui/gui_skin.h"\n', "tarn_libs/modules/tests/network/skin_test.cpp:1:"),
    ("a library includes test support", "tarn_libs/platform/code/device.cpp",
     '#include "testing/memory_device.h"\n', "tarn_libs/platform/code/device.cpp:1:"),
    ("a source in no layer", "tarn_libs/modules/code/stray.cpp", "int stray;\n",
     "tarn_libs/modules/code/stray.cpp"),
]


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

    def test_the_repository_keeps_its_layers(self):
        result = run_check(os.path.join(os.path.dirname(SCRIPT), ".."))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
