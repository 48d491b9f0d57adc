# kestravane_install_strip_comment(TARGET DESTINATION COMPONENT)
#
# A stripped install (cmake --install --strip, and the packages, which CPack
# strips) also drops the ELF .comment section, the compilers' version
# strings, as Debian's own stripping does. The file in the build tree keeps
# it. Call after the target's install() rule: the strip runs first.
function(kestravane_install_strip_comment target destination component)
  if(WIN32 OR EMSCRIPTEN OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy could not remove .comment from \${file}\")
      endif()
    endif()" COMPONENT ${component})
endfunction()
