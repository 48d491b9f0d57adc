# Packages: `cmake --build --preset release --target package`.
#
# Linux builds make Debian packages, split the Debian way:
#   libkestravane1       the two shared libraries, with their SONAMEs
#   libkestravane-dev    headers, the .so links, the CMake package, the
#                        pkg-config files, and the C# binding and its
#                        example host as documentation
#   kestravane-tools     the kestravane program
#   python3-kestravane   the Python package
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pole high-pass filter and band oscillator for indicator hosts")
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
  # The libraries' shlibs file and an ldconfig trigger (not maintainer
  # scripts that call ldconfig) for libkestravane1.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/shlibs CONTENT
"libKestravane ${PROJECT_VERSION_MAJOR} libkestravane1 (>= ${PROJECT_VERSION})
libKestravaneSeries ${PROJECT_VERSION_MAJOR} libkestravane1 (>= ${PROJECT_VERSION})
")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/triggers CONTENT "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
      ${PROJECT_BINARY_DIR}/packaging/shlibs ${PROJECT_BINARY_DIR}/packaging/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_COMPONENTS_ALL runtime dev tools)
  if(KESTRAVANE_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL python)
  endif()

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkestravane1)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "Kestravane filters for indicator hosts - shared libraries\nKestravane is a small native library that indicator hosts load to filter\nprice series: HighPass, a two-pole high-pass filter, and Kestravane, a\nband oscillator built from two of them and normalised. Every value is\ndefined to the bit, the same on every platform.\n\nThis package holds libKestravane (the two exports) and libKestravaneSeries\n(many series at once, and one bar at a time).")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkestravane-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkestravane1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEV_DESCRIPTION
      "Kestravane filters for indicator hosts - development files\nKestravane is a small native library that indicator hosts load to filter\nprice series, defined to the bit on every platform.\n\nThis package holds the C headers, the CMake package (Kestravane::Kestravane,\nKestravane::Series), the pkg-config files and the C# binding (Kestravane.cs) with its example host.")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kestravane-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libkestravane1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION
      "Kestravane filters for indicator hosts - command-line tool\nThe kestravane program runs the Kestravane module over a CSV of prices, in\none pass and constant memory, writes the result as CSV and draws it as an\nSVG chart; it also draws a setting's response to cycles.")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kestravane)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy, libkestravane1 (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "Kestravane filters for indicator hosts - Python 3 package\nThe kestravane package runs the libraries a host loads over numpy arrays,\npandas objects and Dask frames, with the host's own bits: 1-D and 2-D\narrays, parameter sweeps, one bar at a time.")

  # Each package's copyright file and changelog, where Debian keeps them.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  foreach(component runtime dev tools python)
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
