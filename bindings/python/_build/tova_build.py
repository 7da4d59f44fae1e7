"""Build backend for the tova Python package, standard library only.

A wheel is a zip of the tova/ sources, the package's own copies of
libtova-c and libtova-inspect (of one build) and metadata. Keeping the backend in the tree means `pip install` needs
nothing from a package index, not even setuptools or wheel: it works offline.

The copies are the most recently built libtova-c of the project's build
tree (build/release, build/install or build/dev) and the libtova-inspect of
the same folder; when there is none, both are built with CMake (the
`install` preset, libraries only, into build/install). A wheel built outside
the project tree (from an sdist) carries no library and loads the ones
TOVA_LIBRARY and TOVA_INSPECT_LIBRARY name or the system's.

Implements the build hooks pip calls: build_wheel, build_sdist and
build_editable (the last installs a .pth file pointing at this directory;
the package then finds the library in the build tree).
"""

import base64
import hashlib
import io
import os
import subprocess
import sys
import sysconfig
import tarfile
import zipfile
from pathlib import Path

NAME = "tova"
VERSION = "1.0.0"
SUMMARY = "Gesture recognition over body-pose and hand landmarks: ctypes binding to libtova-c"
REQUIRES_PYTHON = ">=3.8"

ROOT = Path(__file__).resolve().parent.parent
PROJECT = ROOT.parent.parent
DIST_INFO = f"{NAME}-{VERSION}.dist-info"

# The names the package loads its own copies by (see tova/_library.py), and
# where a build folder keeps the second.
if sys.platform == "win32":
    LIBRARY, INSPECT_LIBRARY = "tova-c.dll", "tova-inspect.dll"
elif sys.platform == "darwin":
    LIBRARY, INSPECT_LIBRARY = "libtova-c.dylib", "libtova-inspect.dylib"
else:
    LIBRARY, INSPECT_LIBRARY = "libtova-c.so", "libtova-inspect.so"
INSPECT_IN_BUILD = Path("src") / "inspect" / INSPECT_LIBRARY

# Build folders whose library may go into the wheel. The sanitizer build is
# left out: its library cannot be loaded into an uninstrumented interpreter.
BUILT = ("release", "install", "dev")

# Fixed timestamp inside archives so builds of the same sources are identical.
_ZIP_TIME = (2024, 1, 1, 0, 0, 0)


def _metadata() -> bytes:
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {VERSION}\n"
        f"Summary: {SUMMARY}\n"
        f"Requires-Python: {REQUIRES_PYTHON}\n"
    ).encode("utf-8")


def _platform_tag() -> str:
    # A wheel with the native library fits this platform only; any Python 3
    # can load it through ctypes.
    return "py3-none-" + sysconfig.get_platform().replace("-", "_").replace(".", "_")


def _wheel_info(tag: str) -> bytes:
    return (
        "Wheel-Version: 1.0\n"
        "Generator: tova_build\n"
        f"Root-Is-Purelib: {'true' if tag.endswith('-any') else 'false'}\n"
        f"Tag: {tag}\n"
    ).encode("utf-8")


def _in_project() -> bool:
    return (PROJECT / "CMakeLists.txt").is_file() and ROOT == PROJECT / "bindings" / "python"


def _libraries() -> tuple:
    """The libtova-c and libtova-inspect the wheel carries: the newest built
    pair of one build folder, else a pair built now with CMake."""
    built = [PROJECT / "build" / folder for folder in BUILT]
    built = [folder for folder in built if (folder / LIBRARY).is_file() and (folder / INSPECT_IN_BUILD).is_file()]
    if built:
        folder = max(built, key=lambda folder: (folder / LIBRARY).stat().st_mtime)
        return folder / LIBRARY, folder / INSPECT_IN_BUILD
    folder = PROJECT / "build" / "install"
    print(f"tova: the libraries are not built; building them with CMake in {folder}", file=sys.stderr)
    commands = [
        ["cmake", "--preset", "install", "-B", str(folder)],
        ["cmake", "--build", str(folder), "--target", "tova-c", "tova-inspect", "-j", "2"],
    ]
    for command in commands:
        try:
            # pip reads a backend's standard output: the build log goes to stderr.
            subprocess.run(command, cwd=PROJECT, check=True, stdout=sys.stderr)
        except (OSError, subprocess.CalledProcessError) as error:
            raise RuntimeError(f"cannot build libtova-c and libtova-inspect ({error}); build them with "
                               f"`make build` in {PROJECT} and install again") from None
    return folder / LIBRARY, folder / INSPECT_IN_BUILD


def _sources():
    package = ROOT / NAME
    for path in sorted(package.rglob("*.py")):
        if "__pycache__" not in path.parts:
            yield path.relative_to(ROOT).as_posix(), path.read_bytes()


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{name},sha256={digest},{len(data)}\n"


def _write_wheel(directory: str, files, tag: str = "py3-none-any") -> str:
    files = list(files) + [
        (f"{DIST_INFO}/METADATA", _metadata()),
        (f"{DIST_INFO}/WHEEL", _wheel_info(tag)),
    ]
    record = "".join(_record_line(name, data) for name, data in files) + f"{DIST_INFO}/RECORD,,\n"
    files.append((f"{DIST_INFO}/RECORD", record.encode("utf-8")))
    wheel_name = f"{NAME}-{VERSION}-{tag}.whl"
    with zipfile.ZipFile(os.path.join(directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files:
            info = zipfile.ZipInfo(name, _ZIP_TIME)
            info.external_attr = (0o755 if name.endswith((LIBRARY, INSPECT_LIBRARY)) else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = list(_sources())
    if not _in_project():
        return _write_wheel(wheel_directory, files)
    core, inspect = _libraries()
    files.append((f"{NAME}/{LIBRARY}", core.read_bytes()))
    files.append((f"{NAME}/{INSPECT_LIBRARY}", inspect.read_bytes()))
    return _write_wheel(wheel_directory, files, _platform_tag())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(f"__editable__.{NAME}.pth", f"{ROOT}\n".encode("utf-8"))])


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{VERSION}"
    files = list(_sources())
    for extra in ("pyproject.toml", "_build/tova_build.py"):
        files.append((extra, (ROOT / extra).read_bytes()))
    files.append(("PKG-INFO", _metadata()))
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for relative, data in files:
            info = tarfile.TarInfo(f"{base}/{relative}")
            info.size = len(data)
            info.mode = 0o644
            info.mtime = 1704067200
            archive.addfile(info, io.BytesIO(data))
    return name
