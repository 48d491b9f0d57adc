# kestravane_shared_library(TARGET ALIAS EXPORTS FILE HEADER FILE OBJECTS ...)
#
# One of the project's shared libraries, from its objects and its export
# list. The export list (one name a line, in ordinal order, with the bytes of
# its arguments for 32-bit stdcall) is the only place the exported names are
# written; from it come
#   ELF        the version script (exactly these names global, all else local)
#   Windows    the module-definition file (undecorated names at ordinals 1, 2,
#              ...; on 32-bit stdcall aliased to the decorated symbols), and
#              for stdcall the import library made again from the decorated
#              names so that a stdcall client (_HighPass@16) links
# and the tests read it too (the symbol table and the header are checked
# against it). Both kinds: version and SONAME, hidden symbols, no C++ run
# time, no C run-time start-up code.
function(kestravane_read_exports file out_names out_bytes)
  file(STRINGS ${file} lines REGEX "^[A-Za-z_]")
  set(names "")
  set(bytes "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([A-Za-z_0-9]+)[ \t]+([0-9]+)" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "${file}: '${line}' is not 'name bytes'")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND bytes ${CMAKE_MATCH_2})
  endforeach()
  set(${out_names} ${names} PARENT_SCOPE)
  set(${out_bytes} ${bytes} PARENT_SCOPE)
endfunction()

function(kestravane_shared_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ALIAS;EXPORT_NAME;EXPORTS;HEADER" "OBJECTS")
  kestravane_read_exports(${arg_EXPORTS} names bytes)
  add_library(${target} SHARED ${arg_OBJECTS})
  add_library(Kestravane::${arg_ALIAS} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    LINKER_LANGUAGE CXX
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    PUBLIC_HEADER ${arg_HEADER}
    KESTRAVANE_EXPORTS "${names}"
    # Beside the tool and the tests' hosts, wherever the library's folder is.
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(arg_EXPORT_NAME)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
  endif()
  if(KESTRAVANE_STDCALL)
    target_compile_definitions(${target} INTERFACE KESTRAVANE_STDCALL)
  endif()
  # The tables are written when CMake runs: editing the list runs it again,
  # and the library is linked again whenever they change.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_EXPORTS})

  set(stdcall_decorated OFF)
  if(KESTRAVANE_STDCALL AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(stdcall_decorated ON)
  endif()
  if(WIN32)
    set(def "LIBRARY ${target}\nEXPORTS\n")
    set(decorated "")
    set(ordinal 0)
    foreach(name count IN ZIP_LISTS names bytes)
      math(EXPR ordinal "${ordinal} + 1")
      list(APPEND decorated ${name}@${count})
      if(stdcall_decorated)
        string(APPEND def "    ${name}=${name}@${count} @${ordinal}\n")
      else()
        string(APPEND def "    ${name} @${ordinal}\n")
      endif()
    endforeach()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${target}.def CONTENT "${def}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/${target}.def)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/module/dll_entry.cpp
                   ${PROJECT_BINARY_DIR}/${target}.def)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/module/dll_entry.cpp
                                TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS "-fno-exceptions;-fno-rtti")
    # The entry point only reports success: no C run-time start-up code.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(entry _DllMainCRTStartup@12)
    else()
      set(entry DllMainCRTStartup)
    endif()
    target_link_options(${target} PRIVATE -nostdlib -s -Wl,--entry=${entry})
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "" SOVERSION "" VERSION "")
    if(stdcall_decorated)
      # A 32-bit stdcall client refers to _HighPass@16, while the DLL exports
      # the undecorated HighPass: its import library is made again from the
      # decorated names with the decoration dropped from the names it imports
      # (dlltool -k). The DLL itself is not touched.
      list(JOIN decorated "\n    " listed)
      set(import_def ${PROJECT_BINARY_DIR}/${target}-import.def)
      file(CONFIGURE OUTPUT ${import_def} CONTENT "LIBRARY ${target}.dll\nEXPORTS\n    ${listed}\n")
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} -k -d ${import_def} -D ${target}.dll -l $<TARGET_LINKER_FILE:${target}>
        VERBATIM)
    endif()
  else()
    set(listed "")
    foreach(name IN LISTS names)
      string(APPEND listed "    ${name};\n")
    endforeach()
    set(script ${PROJECT_BINARY_DIR}/${target}.map)
    file(CONFIGURE OUTPUT ${script}
         CONTENT "/* Made from ${arg_EXPORTS}: these names and nothing else. */\n{\n  global:\n${listed}  local:\n    *;\n};\n")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    # Link nothing of the C++ run time.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${script} -Wl,--as-needed -static-libgcc)
    target_link_libraries(${target} PRIVATE kestravane_hardening)
    # Every symbol resolved at link time, and no C run-time start-up files:
    # the libraries have no initialisers or finalisers, so loading and
    # unloading run none of their code. (A sanitized library leaves its run
    # time to the program that loads it, and registers itself at load.)
    if(NOT KESTRAVANE_SANITIZE)
      target_link_options(${target} PRIVATE -Wl,-z,defs -nostartfiles)
    endif()
  endif()
endfunction()
