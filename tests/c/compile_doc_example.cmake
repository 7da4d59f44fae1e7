# Compiles the first C block of a Markdown document (-DDOC) as C99 against
# the public header (-DINCLUDE) with the compiler -DCC, so the examples a
# newcomer copies from the README and docs/c.md keep compiling.
file(READ ${DOC} text)
string(FIND "${text}" "```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${DOC} has no C block")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} code)
get_filename_component(name ${DOC} NAME_WE)
set(source ${WORK}/doc_example_${name}.c)
file(WRITE ${source} "${code}")
execute_process(
  COMMAND ${CC} -std=c99 -pedantic-errors -Wall -Wextra -Werror -I${INCLUDE} -c ${source} -o ${source}.o
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The C example of ${DOC} does not compile:\n${output}")
endif()
