#!/bin/sh
# The Debian packages of a build, as Debian and its users expect them:
#   - lintian (with its information and pedantic tags) reports nothing that
#     lintian-allowed.txt does not list with its reason;
#   - the libraries are in the multiarch directory, and libkestravane1 has
#     its shlibs and symbols files and an ldconfig trigger, and no
#     maintainer scripts;
#   - unpacked into a fresh root (dpkg-deb -x) they pass the checks of an
#     installed tree (consumer/against_prefix.sh): the C consumer built with
#     find_package and pkg-config from the multiarch paths, the tool, the
#     Python package from /usr/lib/python3/dist-packages;
#   - pkg-config prints plain flags for them;
#   - the tool's manual page renders (man -l) and its bash completion loads;
#   - the C# example host runs from the -dev package;
#   - the R package, when R made one, loads from the root and filters.
# usage: debian.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$work/root
rm -rf "$work"
mkdir -p "$root"
cmake --build "$build" --target package > "$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
fail=0

# Each tag lintian reports, as "package: tag context", must begin with one
# of the allowed lines.
for deb in "$build"/packages/*.deb; do
  lintian --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EWIPX]: ' >> "$work/lintian.txt" || true
  dpkg-deb -x "$deb" "$root"
done
grep -Ev '^(#|$)' "$here/lintian-allowed.txt" > "$work/allowed.txt" || true
sed -E 's/^[A-Z]: //' "$work/lintian.txt" | while IFS= read -r tag; do
  allowed=no
  while IFS= read -r entry; do
    case "$tag" in "$entry"*) allowed=yes; break ;; esac
  done < "$work/allowed.txt"
  [ $allowed = yes ] || echo "$tag"
done > "$work/unexplained.txt"
if [ -s "$work/unexplained.txt" ]; then
  echo "lintian tags not in tests/packages/lintian-allowed.txt:"
  cat "$work/unexplained.txt"
  fail=1
fi

packages="libkestravane1 libkestravane-dev kestravane-tools python3-kestravane"
if command -v R > /dev/null; then
  packages="$packages r-cran-kestravane"
fi
for package in $packages; do
  ls "$build"/packages/${package}_*.deb > /dev/null
  [ -f "$root/usr/share/doc/$package/copyright" ] || { echo "$package: no copyright file"; fail=1; }
done

runtime=$(ls "$build"/packages/libkestravane1_*.deb)
dpkg-deb --ctrl-tarfile "$runtime" | tar -t | sed 's|^\./||' | grep -v '^$' | sort > "$work/control.txt"
printf '%s\n' control md5sums shlibs symbols triggers > "$work/control.want"
cmp -s "$work/control.txt" "$work/control.want" ||
  { echo "libkestravane1's control files are $(tr '\n' ' ' < "$work/control.txt"), want $(tr '\n' ' ' < "$work/control.want")"; fail=1; }
for library in libKestravane.so.1 libKestravaneSeries.so.1; do
  [ -e "$root/usr/lib/$triplet/$library" ] || { echo "$library is not in /usr/lib/$triplet"; fail=1; }
done

# pkg-config from the multiarch directory: the root's own paths under a
# sysroot, and no flags but the libraries for the system's directories.
pc_dir=$root/usr/lib/$triplet/pkgconfig
flags=$(echo $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kestravane-series))
[ "$flags" = "-lKestravaneSeries -lKestravane" ] ||
  { echo "pkg-config --cflags --libs kestravane-series prints '$flags'"; fail=1; }

man_page=$root/usr/share/man/man1/kestravane.1.gz
if [ -f "$man_page" ]; then
  MANWIDTH=80 man -l "$man_page" > "$work/man.txt" 2> "$work/man.err" || fail=1
  if [ -s "$work/man.err" ] || ! grep -q kestravane "$work/man.txt"; then
    echo "the manual page does not render cleanly:"; cat "$work/man.err"; fail=1
  fi
else
  echo "kestravane-tools has no manual page"; fail=1
fi
completion=$root/usr/share/bash-completion/completions/kestravane
bash -c ". '$completion' && complete -p kestravane" > /dev/null 2>&1 ||
  { echo "kestravane-tools: no bash completion that loads"; fail=1; }
[ $fail -eq 0 ] || exit 1

PKG_CONFIG_SYSROOT_DIR=$root LOADER_PATH=$root/usr/lib/$triplet \
  "$here/../consumer/against_prefix.sh" "$root/usr" "$work/consumer" "$root/usr/lib/python3/dist-packages"
# The -dev package's C# binding is this build's; with its example host it
# compiles under Mono and runs on the packaged libraries.
doc=$root/usr/share/doc/libkestravane-dev
cmp "$build/bindings/dotnet/Kestravane.cs" "$doc/Kestravane.cs"
mkdir -p "$work/dotnet"
mcs -warnaserror+ -out:"$work/dotnet/OscillatorHost.exe" "$doc/Kestravane.cs" "$doc/examples/OscillatorHost.cs"
printf '<configuration>\n  <dllmap dll="Kestravane" target="libKestravane.so.1"/>\n  <dllmap dll="KestravaneSeries" target="libKestravaneSeries.so.1"/>\n</configuration>\n' \
  > "$work/dotnet/OscillatorHost.exe.config"
seq 100 220 > "$work/dotnet/closes.txt"
LD_LIBRARY_PATH=$root/usr/lib/$triplet mono "$work/dotnet/OscillatorHost.exe" "$work/dotnet/closes.txt" > "$work/dotnet/oscillator.txt"
[ "$(wc -l < "$work/dotnet/oscillator.txt")" -eq 121 ]
if command -v R > /dev/null; then
  R_LIBS=$root/usr/lib/R/site-library LD_LIBRARY_PATH=$root/usr/lib/$triplet Rscript -e '
    library(kestravane)
    stopifnot(startsWith(find.package("kestravane"), Sys.getenv("R_LIBS")),
              identical(high_pass(c(1, 2, 4, 8, 16, 32), 3)[1:4], c(0, 0, 0, 0)),
              high_pass(c(1, 2, 4, 8, 16, 32), 3)[6] != 0)
    cat("installed R package: ok\n")'
fi
echo "debian packages: ok"
