#!/bin/sh
# The Debian packages of a build: lintian accepts each without errors, each
# has its copyright file, and unpacked into a fresh root they pass the checks
# of an installed tree (consumer/against_prefix.sh); the C# example host
# runs from the -dev package.
# usage: debian.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/root"
cmake --build "$build" --target package > "$work/package.log"
for deb in "$build"/packages/*.deb; do
  lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
  if grep -q '^E:' "$work/lintian.txt"; then cat "$work/lintian.txt"; exit 1; fi
  dpkg-deb -x "$deb" "$work/root"
done
for package in libkestravane1 libkestravane-dev kestravane-tools python3-kestravane; do
  ls "$build"/packages/${package}_*.deb > /dev/null
  [ -f "$work/root/usr/share/doc/$package/copyright" ] || { echo "$package: no copyright file"; exit 1; }
done
# The tool's package has its manual page and bash completion.
dpkg-deb -c "$build"/packages/kestravane-tools_*.deb > "$work/tools.txt"
for file in ./usr/bin/kestravane ./usr/share/man/man1/kestravane.1.gz ./usr/share/bash-completion/completions/kestravane; do
  grep -q " $file\$" "$work/tools.txt" || { echo "kestravane-tools: no $file"; exit 1; }
done
"$here/../consumer/against_prefix.sh" "$work/root/usr" "$work/consumer"
# The -dev package's C# binding is this build's; with its example host it
# compiles under Mono and runs on the packaged libraries.
doc=$work/root/usr/share/doc/libkestravane-dev
cmp "$build/bindings/dotnet/Kestravane.cs" "$doc/Kestravane.cs"
mkdir -p "$work/dotnet"
mcs -warnaserror+ -out:"$work/dotnet/OscillatorHost.exe" "$doc/Kestravane.cs" "$doc/examples/OscillatorHost.cs"
printf '<configuration>\n  <dllmap dll="Kestravane" target="libKestravane.so.1"/>\n  <dllmap dll="KestravaneSeries" target="libKestravaneSeries.so.1"/>\n</configuration>\n' \
  > "$work/dotnet/OscillatorHost.exe.config"
seq 100 220 > "$work/dotnet/closes.txt"
LD_LIBRARY_PATH=$(dirname "$(find "$work/root/usr/lib" -name libKestravaneSeries.so.1)") \
  mono "$work/dotnet/OscillatorHost.exe" "$work/dotnet/closes.txt" > "$work/dotnet/oscillator.txt"
[ "$(wc -l < "$work/dotnet/oscillator.txt")" -eq 121 ]
echo "debian packages: ok"
