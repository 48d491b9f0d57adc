# The manual page from its one source, the docs page: cmake -DSOURCE=docs/tool.md
# -DMARKDOWN=out.md -DPAGE=kestravane.1 -DNAME=KESTRAVANE -DSECTION=1
# -DVERSION=1.0.0 -DMD2MAN=go-md2man -P ManPage.cmake
#
# The page's title line and pictures are the web's; the man page has its
# title line (.TH) instead, and its sections one level up (## NAME is .SH).
file(READ ${SOURCE} text)
string(REGEX REPLACE "^# [^\n]*\n" "" text "${text}")
string(REGEX REPLACE "\n!\\[[^\n]*\n" "\n" text "${text}")
string(REGEX REPLACE "\n## " "\n# " text "${text}")
string(REGEX REPLACE "\n### " "\n## " text "${text}")
string(TOLOWER ${NAME} name)
file(WRITE ${MARKDOWN} "% ${NAME} ${SECTION} \"\" \"${name} ${VERSION}\" \"User Commands\"\n${text}")
execute_process(COMMAND ${MD2MAN} -in ${MARKDOWN} -out ${PAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${MD2MAN} failed on ${MARKDOWN}")
endif()
