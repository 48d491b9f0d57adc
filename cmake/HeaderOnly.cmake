# The header-only libraries the text library and the tool use: CLI11, fmt
# and fast_float, as kestravane::cli11, kestravane::fmt and
# kestravane::fast_float.
#
# A cross build (another platform, or WebAssembly) takes their headers alone
# from the build machine, through a folder of links to them: the build
# machine's /usr/include holds its C library too, which a cross compiler
# must not see.
if(TARGET kestravane::fmt)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  set(header_only ${PROJECT_BINARY_DIR}/header-only)
  file(MAKE_DIRECTORY ${header_only})
  foreach(library CLI fmt fast_float)
    if(NOT EXISTS /usr/include/${library})
      message(FATAL_ERROR "the tool and the page need /usr/include/${library}: install libcli11-dev, libfmt-dev and libfast-float-dev")
    endif()
    file(CREATE_LINK /usr/include/${library} ${header_only}/${library} SYMBOLIC)
  endforeach()
  add_library(kestravane_header_only INTERFACE)
  target_include_directories(kestravane_header_only SYSTEM INTERFACE ${header_only})
  target_compile_definitions(kestravane_header_only INTERFACE FMT_HEADER_ONLY)
  add_library(kestravane::fmt ALIAS kestravane_header_only)
  add_library(kestravane::cli11 ALIAS kestravane_header_only)
  add_library(kestravane::fast_float ALIAS kestravane_header_only)
else()
  find_package(fmt 9 CONFIG REQUIRED)
  find_package(CLI11 2.0 CONFIG REQUIRED)
  find_path(KESTRAVANE_FAST_FLOAT fast_float/fast_float.h REQUIRED)
  add_library(kestravane_fast_float INTERFACE)
  target_include_directories(kestravane_fast_float SYSTEM INTERFACE ${KESTRAVANE_FAST_FLOAT})
  add_library(kestravane::fmt ALIAS fmt::fmt-header-only)
  add_library(kestravane::cli11 ALIAS CLI11::CLI11)
  add_library(kestravane::fast_float ALIAS kestravane_fast_float)
endif()
