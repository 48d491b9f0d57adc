"""Prints the directory an interpreter imports packages from, for packages
installed to PREFIX: the place `cmake --install` puts the kestravane package.

  install_directory.py PREFIX

  - PREFIX is the interpreter's own install prefix for packages (on Debian
    /usr/local, whose scheme is posix_local): that scheme's directory,
    which is on sys.path (/usr/local/lib/python3.11/dist-packages).
  - PREFIX is /usr on Debian: the directory Debian's packages use for every
    Python 3 (deb_system: /usr/lib/python3/dist-packages).
  - Any other prefix: the posix_prefix scheme's directory under it
    (PREFIX/lib/python3.11/site-packages), as for `pip install --prefix`;
    it is not on sys.path, so PYTHONPATH names it.
"""
import os
import sys
import sysconfig


def install_directory(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    if hasattr(sysconfig, "get_default_scheme"):
        default = sysconfig.get_default_scheme()
    else:  # Python before 3.10
        default = sysconfig._get_default_scheme()
    if os.path.normpath(sysconfig.get_path("data", default)) == prefix:
        return sysconfig.get_path("purelib", default)
    if prefix == "/usr" and "deb_system" in sysconfig.get_scheme_names():
        return sysconfig.get_path("purelib", "deb_system")
    return sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})


if __name__ == "__main__":
    print(install_directory(sys.argv[1]))
