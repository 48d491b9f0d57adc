#!/bin/sh
# A Windows build's zip: the files it must hold; its Kestravane.cs compiles to
# the DLLs' calling convention; its kestravane.exe under Wine
# writes the native tool's bytes for the sample; a host linked against its
# MinGW import library calls the DLL under Wine.
# usage: windows_zip.sh BUILD_DIR NATIVE_TOOL CC STDCALL(ON|OFF) VERSION WORK_DIR
set -eu
build=$1
native_tool=$2
cc=$3
stdcall=$4
version=$5
work=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cmake --build "$build" --target package > "$work/package.log"
zip=$(ls "$build"/packages/Kestravane-"$version"-win*.zip)
name=$(basename "$zip" .zip)
cmake -E tar tf "$zip" | sort > "$work/contents.txt"
for file in bin/Kestravane.dll bin/KestravaneSeries.dll bin/kestravane.exe include/kestravane.h \
            include/kestravane_series.h lib/Kestravane.dll.a lib/KestravaneSeries.dll.a lib/Kestravane.lib \
            lib/KestravaneSeries.lib lib/Kestravane.def lib/KestravaneSeries.def bindings/dotnet/Kestravane.cs \
            bindings/dotnet/examples/OscillatorHost.cs README.md LICENSE; do
  grep -qx "$name/$file" "$work/contents.txt" || { echo "$name.zip lacks $file"; cat "$work/contents.txt"; exit 1; }
done
(cd "$work" && cmake -E tar xf "$zip")
unpacked=$work/$name

wine "$unpacked/bin/kestravane.exe" oscillator --short-period 10 --ratio 4 --sample > "$work/tool.csv" 2> /dev/null
"$native_tool" oscillator --short-period 10 --ratio 4 --sample > "$work/native.csv" 2> /dev/null
cmp "$work/tool.csv" "$work/native.csv"

# The zip's Kestravane.cs is made for its DLLs: its first line says so, and
# compiled (Mono's mcs) every import of the assembly, read back by
# reflection, has the DLLs' calling convention.
convention=Cdecl
[ "$stdcall" = ON ] && case "$name" in *win32*) convention=StdCall ;; esac
binding=$unpacked/bindings/dotnet/Kestravane.cs
head -n 1 "$binding" | grep -q "every call is CallingConvention\.$convention\.\$" ||
  { echo "$name.zip: Kestravane.cs is not for $convention: $(head -n 1 "$binding")"; exit 1; }
mcs -warnaserror+ -target:library -out:"$work/ZipBinding.dll" "$binding"
mcs -unsafe -out:"$work/Checks.exe" "$binding" "$here/../dotnet/Checks.cs"
mono "$work/Checks.exe" imports "$work/ZipBinding.dll" > "$work/imports.txt"
grep -qx "Convention $convention" "$work/imports.txt"
[ "$(grep -c " $convention " "$work/imports.txt")" -eq "$(($(wc -l < "$work/imports.txt") - 1))" ] ||
  { echo "$name.zip: imports not all $convention:"; cat "$work/imports.txt"; exit 1; }

define=""
[ "$stdcall" = ON ] && define=-DKESTRAVANE_STDCALL
"$cc" -std=c99 -Wall -Werror $define -I"$unpacked/include" "$here/../c_api.c" -L"$unpacked/lib" -lKestravane \
  -o "$unpacked/bin/linked_client.exe"
wine "$unpacked/bin/linked_client.exe"
echo "$name.zip: ok"
