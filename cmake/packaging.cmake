# Packages: `cmake --build --preset release --target package`.
#
# Linux builds make Debian packages, split the Debian way:
#   libkestravane1       the two shared libraries, with their SONAMEs
#   libkestravane-dev    headers, the .so links, the CMake package, the
#                        pkg-config files, and the C# binding and its
#                        example host as documentation
#   kestravane-tools     the kestravane program
#   python3-kestravane   the Python package
#   r-cran-kestravane    the R package (when R is installed), built by R CMD
#                        INSTALL into /usr/lib/R/site-library as Debian's
#                        r-cran packages are
# each with its copyright file (the MIT licence) and changelog.
# Windows builds make one zip: Kestravane-VERSION-win32.zip (cdecl),
# -win32-stdcall.zip or -win64.zip, with the DLLs, headers, module-definition
# files, MinGW (.dll.a) and MSVC (.lib) import libraries, kestravane.exe, the
# C# binding (Kestravane.cs, for the zip's calling convention) and its
# example host, the README and the licence.
set(CPACK_PACKAGE_NAME kestravane)
set(CPACK_PACKAGE_VENDOR "the Kestravane authors")
set(CPACK_PACKAGE_CONTACT "The Kestravane authors <kestravane@kestravane.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pole high-pass filter and band oscillator for indicator hosts")
else()
  # CPackDeb writes the project's summary before each package's description
  # unless it is CPack's default; every Debian package below begins its
  # description with a summary of its own.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(flavour win64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(flavour win32)
    if(KESTRAVANE_STDCALL)
      set(flavour win32-stdcall)
    endif()
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Kestravane-${PROJECT_VERSION}-${flavour})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  # MSVC's import libraries, made from the module-definition files (for the
  # stdcall build from the decorated names, as the MinGW ones are).
  find_program(KESTRAVANE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(machine i386:x86-64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
  endif()
  foreach(library Kestravane KestravaneSeries)
    set(def ${PROJECT_BINARY_DIR}/${library}.def)
    set(kill_at "")
    if(KESTRAVANE_STDCALL AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(def ${PROJECT_BINARY_DIR}/${library}-import.def)
      set(kill_at -k)
    endif()
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${library}.lib
      COMMAND ${KESTRAVANE_LLVM_DLLTOOL} -m ${machine} ${kill_at} -d ${def} -D ${library}.dll
              -l ${PROJECT_BINARY_DIR}/${library}.lib
      DEPENDS ${def} ${library} VERBATIM)
    list(APPEND msvc_libraries ${PROJECT_BINARY_DIR}/${library}.lib)
  endforeach()
  add_custom_target(msvc_import_libraries ALL DEPENDS ${msvc_libraries})
  install(FILES ${msvc_libraries} DESTINATION lib COMPONENT dev)
  install(FILES ${PROJECT_BINARY_DIR}/Kestravane.def ${PROJECT_BINARY_DIR}/KestravaneSeries.def
          DESTINATION lib COMPONENT dev)
  install(FILES ${PROJECT_BINARY_DIR}/bindings/dotnet/Kestravane.cs DESTINATION bindings/dotnet COMPONENT dev)
  install(FILES ${PROJECT_SOURCE_DIR}/bindings/dotnet/examples/OscillatorHost.cs
          DESTINATION bindings/dotnet/examples COMPONENT dev)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT dev)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestravane.invalid/")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libkestravane1's control files: the shlibs file, a symbols file made
  # from the two export lists (so a program gets a dependency on the version
  # that has every function it calls), and an ldconfig trigger. Every symbol
  # is listed at this version, a bound never too loose; a release that adds
  # functions keeps the earlier ones at the versions they came with.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/shlibs CONTENT
"libKestravane ${PROJECT_VERSION_MAJOR} libkestravane1 (>= ${PROJECT_VERSION})
libKestravaneSeries ${PROJECT_VERSION_MAJOR} libkestravane1 (>= ${PROJECT_VERSION})
")
  set(symbols "")
  foreach(library Kestravane:src/module KestravaneSeries:src/series)
    string(REPLACE ":" ";" library ${library})
    list(GET library 0 name)
    list(GET library 1 source)
    kestravane_read_exports(${PROJECT_SOURCE_DIR}/${source}/exports.txt exported bytes)
    string(APPEND symbols "lib${name}.so.${PROJECT_VERSION_MAJOR} libkestravane1 #MINVER#\n"
                          "* Build-Depends-Package: libkestravane-dev\n")
    foreach(function IN LISTS exported)
      string(APPEND symbols " ${function}@Base ${PROJECT_VERSION}\n")
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/symbols CONTENT "${symbols}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/triggers CONTENT "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/shlibs
      ${PROJECT_BINARY_DIR}/packaging/symbols ${PROJECT_BINARY_DIR}/packaging/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPackDeb also writes postinst and postrm scripts that call ldconfig for
  # libraries under /usr/lib; the trigger does that job, so the package is
  # made again without them (debian_ldconfig.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_ldconfig.cmake)
  set(CPACK_COMPONENTS_ALL runtime dev tools)
  if(KESTRAVANE_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL python)
  endif()
  set(debian_components runtime dev tools python)
  find_program(KESTRAVANE_R_COMMAND R)
  # R builds the package with the host's compiler: not for a cross build.
  if(KESTRAVANE_R AND KESTRAVANE_R_COMMAND AND NOT CMAKE_CROSSCOMPILING)
    list(APPEND CPACK_COMPONENTS_ALL r)
    list(APPEND debian_components r)
  endif()

  # Each package's description: its own summary line, what Kestravane is
  # (one paragraph shared by all four), then what the package holds and who
  # installs it.
  set(about [[
Kestravane is a small native library that indicator hosts and trading
tools load to filter price series: HighPass, a two-pole high-pass filter,
and Kestravane, a band oscillator made of two of them and normalised.
Every value is the same on every platform and in every binding, bit for bit
for every value that is not a NaN; a NaN result is a NaN, with no fixed
sign or payload.
]])
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkestravane1)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "high-pass filter and band oscillator for indicator hosts
${about}
This package holds the shared libraries: libKestravane, the module a host
loads (HighPass and Kestravane), and libKestravaneSeries, the same filters
over many series at once and one bar at a time. A host that loads the
module needs only this package.")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkestravane-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkestravane1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "Kestravane filters - development files for C and C++
${about}
This package holds what a C or C++ program is built with: the headers
kestravane.h and kestravane_series.h, the CMake package
(Kestravane::Kestravane, Kestravane::Series), the pkg-config files
kestravane and kestravane-series, and the C# binding (Kestravane.cs) with
its example host.")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kestravane-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libkestravane1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Kestravane filters - command-line tool for CSV price files
${about}
This package holds the kestravane program, its manual page and its bash
completion. It runs the module over a CSV or text file of prices, in one
pass and constant memory, writes the result as CSV (each value the shortest
decimal that reads back to the same single-precision value) and draws it as
an SVG chart; it also draws a setting's response to cycles.")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kestravane)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy, libkestravane1 (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Kestravane filters - Python 3 package for numpy, pandas and Dask
${about}
This package holds the kestravane Python package, which calls the libraries
a host loads, so that a notebook, a backtest and the host's chart hold the
same values: numpy arrays, pandas objects and Dask frames, sweeps of
settings, and streams that take one bar at a time.")

  set(CPACK_DEBIAN_R_PACKAGE_NAME r-cran-kestravane)
  set(CPACK_DEBIAN_R_PACKAGE_SECTION gnu-r)
  # dpkg-shlibdeps cannot see libkestravane1 (part of the same build), so the
  # dependencies are written out: R's API, the libraries, and the C library
  # version of the symbols that kestravane.so uses (memcpy).
  set(CPACK_DEBIAN_R_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_R_PACKAGE_DEPENDS "r-base-core (>= 4.0), r-api-4.0, libkestravane1 (>= ${PROJECT_VERSION}), libc6 (>= 2.14)")
  set(CPACK_DEBIAN_R_PACKAGE_SUGGESTS "r-cran-xts, r-cran-zoo, r-cran-ttr, r-cran-testthat")
  set(CPACK_DEBIAN_R_DESCRIPTION "Kestravane filters - GNU R package for vectors, matrices and xts
${about}
This package holds the kestravane R package, which calls the libraries a
host loads: numeric vectors, matrices, data frames, ts, zoo and xts series
in and the same kind out, with their index and names; sweeps of settings
named as TTR names its columns; and streams that take one bar at a time.")
  # Each package's copyright file and changelog, where Debian keeps them.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  foreach(component IN LISTS debian_components)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/${package}/changelog CONTENT
"${package} (${PROJECT_VERSION}) unstable; urgency=medium

  * First release.

 -- ${CPACK_PACKAGE_CONTACT}  Tue, 22 Dec 2026 00:00:00 +0000
")
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz
      COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/${package}/changelog
      DEPENDS ${PROJECT_BINARY_DIR}/packaging/${package}/changelog VERBATIM)
    list(APPEND changelogs ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    string(REGEX REPLACE "\n\n" "\n .\n" licence_text "${licence}")
    string(REGEX REPLACE "\n([^ ])" "\n \\1" licence_text "${licence_text}")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/${package}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kestravane

Files: *
Copyright: 2026 the Kestravane authors
License: Expat

License: Expat
 ${licence_text}
")
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${package}/copyright
                  ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
  add_custom_target(debian_changelogs ALL DEPENDS ${changelogs})
  install(FILES ${PROJECT_BINARY_DIR}/bindings/dotnet/Kestravane.cs
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libkestravane-dev COMPONENT dev)
  install(FILES ${PROJECT_SOURCE_DIR}/bindings/dotnet/examples/OscillatorHost.cs
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libkestravane-dev/examples COMPONENT dev)
endif()

include(CPack)
