"""The coverage watch list's names, checked without a coverage build:
scripts/coverage --check-names passes the repository's own list, and fails
naming each planted entry whose function or line is in no source."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "coverage")
WATCH = os.path.join(HERE, "..", "coverage-watch.txt")

loader = importlib.machinery.SourceFileLoader("coverage_script", SCRIPT)
spec = importlib.util.spec_from_loader("coverage_script", loader)
coverage = importlib.util.module_from_spec(spec)
loader.exec_module(coverage)


def check(watch_path):
    return subprocess.run([sys.executable, "-B", SCRIPT, "--check-names", "--watch", watch_path],
                          capture_output=True, text=True)


class CoverageWatchNames(unittest.TestCase):
    def test_the_repositorys_list_names_only_what_is_there(self):
        run = check(WATCH)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")

    def test_a_stale_entry_fails_and_is_named(self):
        entries = [
            ("fn ^DISK_MANAGER::claim_folder\\(", True),
            ("fn ^host::\\(anonymous namespace\\)::move_aside\\(", True),
            ("fn ^HXCORE::STRING::(is_hexadecimal_value|to_lower)\\(\\) const$", True),
            ("fn ^DISK_MANAGER::a_name_nobody_wrote\\(", False),
            ("line host/files.cpp int32_t file_claim_name\\(", True),
            ("line host/files.cpp a line nobody wrote", False),
            ("line host/no_such_file.cpp int", False),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "watch.txt")
            with open(path, "w", encoding="utf-8") as stream:
                stream.write("# planted\n")
                for number, (entry, _) in enumerate(entries):
                    stream.write(f"{entry} | entry {number}\n")
            run = check(path)
        self.assertEqual(run.returncode, 1)
        for number, (entry, there) in enumerate(entries):
            with self.subTest(entry=entry):
                self.assertEqual(f"| entry {number}\n" in run.stderr, not there, run.stderr)

    def test_a_demangled_name_is_looked_for_as_a_source_writes_it(self):
        cases = [
            ("^DISK_MANAGER::claim_folder\\(", "DISK_MANAGER::claim_folder\\("),
            ("^host::\\(anonymous namespace\\)::move_aside\\(std::string", "move_aside\\("),
            ("^HXCORE::STRING::(a|b)\\(\\) const$", "STRING::(a|b)\\("),
            ("^(IMAGE|IMAGE_BOX)::(make_grey|draw)\\(", "(IMAGE|IMAGE_BOX)::(make_grey|draw)\\("),
        ]
        for demangled, written in cases:
            with self.subTest(demangled=demangled):
                self.assertEqual(coverage.source_form(demangled), written)


if __name__ == "__main__":
    unittest.main()
