import os
import shutil
import subprocess
import sys

import kestravane


def _import_copy(tmp_path, library_path):
    """Imports a copy of the package that has no libraries beside it."""
    shutil.copytree(os.path.dirname(kestravane.__file__), tmp_path / "kestravane")
    env = dict(os.environ, PYTHONPATH=str(tmp_path), KESTRAVANE_LIBRARY_PATH=library_path,
               LD_LIBRARY_PATH="")
    return subprocess.run([sys.executable, "-c", "import kestravane; print(kestravane.high_pass([1.0], 1))"],
                          env=env, capture_output=True, text=True, cwd=tmp_path)


def test_not_found_names_every_place_tried_and_how_to_build(tmp_path):
    run = _import_copy(tmp_path, "/nonexistent/kestravane-libs")
    assert run.returncode != 0
    message = run.stderr
    assert "ImportError: kestravane: cannot load libKestravane.so.1" in message
    assert "/nonexistent/kestravane-libs/libKestravane.so.1 (KESTRAVANE_LIBRARY_PATH)" in message
    assert "(beside the package)" in message
    assert "(the system loader's search path)" in message
    assert "cmake --build --preset release" in message


def test_the_configured_directory_is_used(tmp_path):
    library_directory = os.path.dirname(kestravane._library.module._name)
    run = _import_copy(tmp_path, library_directory)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "[0.]"


def test_a_library_that_is_there_but_does_not_load_is_not_passed_over(tmp_path):
    """The build tree beside the package has working libraries; the
    configured directory's broken one is still the error."""
    (tmp_path / "libKestravane.so.1").write_text("not a library")
    env = dict(os.environ, KESTRAVANE_LIBRARY_PATH=str(tmp_path))
    run = subprocess.run([sys.executable, "-c", "import kestravane"], env=env,
                         capture_output=True, text=True)
    assert run.returncode != 0
    assert (f"{tmp_path}/libKestravane.so.1 (KESTRAVANE_LIBRARY_PATH) is there but does not load"
            in run.stderr)
