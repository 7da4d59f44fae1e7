"""Build backend for the tova Python package, standard library only.

The package is pure Python, so a wheel is a zip of the tova/ sources plus
metadata. Keeping the backend in the tree means `pip install` needs nothing
from a package index, not even setuptools or wheel: it works offline.

Implements the build hooks pip calls: build_wheel, build_sdist and
build_editable (the last installs a .pth file pointing at this directory).
"""

import base64
import hashlib
import io
import os
import tarfile
import zipfile
from pathlib import Path

NAME = "tova"
VERSION = "1.0.0"
SUMMARY = "Gesture recognition over body-pose and hand landmarks: ctypes binding to libtova-c"
REQUIRES_PYTHON = ">=3.8"

ROOT = Path(__file__).resolve().parent.parent
DIST_INFO = f"{NAME}-{VERSION}.dist-info"
WHEEL_NAME = f"{NAME}-{VERSION}-py3-none-any.whl"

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


def _wheel_info() -> bytes:
    return (
        "Wheel-Version: 1.0\n"
        "Generator: tova_build\n"
        "Root-Is-Purelib: true\n"
        "Tag: py3-none-any\n"
    ).encode("utf-8")


def _sources():
    package = ROOT / NAME
    for path in sorted(package.rglob("*.py")):
        if "__pycache__" not in path.parts:
            yield path.relative_to(ROOT).as_posix(), path.read_bytes()


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{name},sha256={digest},{len(data)}\n"


def _write_wheel(directory: str, files) -> str:
    files = list(files) + [
        (f"{DIST_INFO}/METADATA", _metadata()),
        (f"{DIST_INFO}/WHEEL", _wheel_info()),
    ]
    record = "".join(_record_line(name, data) for name, data in files) + f"{DIST_INFO}/RECORD,,\n"
    files.append((f"{DIST_INFO}/RECORD", record.encode("utf-8")))
    path = os.path.join(directory, WHEEL_NAME)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files:
            info = zipfile.ZipInfo(name, _ZIP_TIME)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return WHEEL_NAME


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _sources())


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
