"""The package as a user installs it: pip into a fresh virtual environment,
offline, then the README's example with no environment variable set."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]

# The example of the README's Python section, read from the README itself so
# that what a newcomer copies is what runs here.
def readme_block(language):
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    start = text.index(f"```{language}\n") + len(f"```{language}\n")
    return text[start:text.index("```", start)]


README_EXAMPLE = readme_block("python")

# What a user's shell has: none of the variables the test suite sets.
USER_ENVIRONMENT = {name: value for name, value in os.environ.items()
                    if name not in ("TOVA_LIBRARY", "TOVA_INSPECT_LIBRARY", "PYTHONPATH", "PYTHONHOME",
                                    "TOVA_TEST_WORK")}


def run(command, **options):
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                            env=USER_ENVIRONMENT, **options)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result.stdout


class InstalledPackage(unittest.TestCase):
    def setUp(self):
        # A stable folder under the build tree (TOVA_TEST_WORK) lets a compiler
        # cache serve the library built from the copy on later runs.
        work = os.environ.get("TOVA_TEST_WORK")
        if work:
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            self.work = Path(work)
        else:
            self.work = Path(tempfile.mkdtemp())
            self.addCleanup(shutil.rmtree, self.work)

    def test_readme_example_runs_in_a_fresh_environment(self):
        # A clean copy of the project has no library built: pip builds one.
        clone = self.work / "clone"
        shutil.copytree(ROOT, clone, symlinks=True,
                        ignore=shutil.ignore_patterns(".git", "build", "__pycache__", "node_modules"))
        sources = {"tree": ROOT, "clone": clone}
        for name, project in sources.items():
            with self.subTest(source=name):
                environment = self.work / f"venv-{name}"
                run([sys.executable, "-m", "venv", environment])
                python = environment / "bin" / "python"
                run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                     "--disable-pip-version-check", "--quiet", project / "bindings" / "python"], timeout=900)
                output = run([python, "-c", README_EXAMPLE], cwd=self.work).splitlines()
                self.assertEqual(output[0], "1122 raise jump")
                self.assertTrue(output[1].startswith("True Coordinate(x=0.62"), output[1])
                # Both libraries are the package's own copies, of one build.
                code = "import tova; library = tova.load_library(); print(library.path); print(library.inspect_path)"
                for loaded in run([python, "-c", code], cwd=self.work).splitlines():
                    self.assertTrue(loaded.startswith(f"{environment}/"), loaded)
                verdict = run([python, "-c", "import tova; print(tova.check('{}').message)"], cwd=self.work)
                self.assertIn("schema_version", verdict)

    def test_nothing_found_names_every_place(self):
        # The package used in place in a project with nothing built, on a
        # machine without an installed library.
        package = self.work / "bindings" / "python"
        shutil.copytree(ROOT / "bindings" / "python" / "tova", package / "tova",
                        ignore=shutil.ignore_patterns("__pycache__", "*.so"))
        code = ("import ctypes.util\n"
                "ctypes.util.find_library = lambda name: None\n"
                "import tova\n"
                "try:\n    tova.load_library()\nexcept tova.TovaError as error:\n    print(error)\n")
        message = run([sys.executable, "-c", code], cwd=package)
        for place in ["TOVA_LIBRARY (not set)", package / "tova" / "libtova-c.so",
                      self.work / "build" / "dev" / "libtova-c.so", self.work / "build" / "release" / "libtova-c.so",
                      "the system's library search"]:
            self.assertIn(str(place), message)


if __name__ == "__main__":
    unittest.main()
