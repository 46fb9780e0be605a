# cmake -DDOC=docs/metrics.md -DOUT=MetricHelp.cpp -P MetricHelp.cmake
#
# Writes the metrics' short descriptions and help, as docs/metrics.md's
# tables give them, into a C++ source: the table of the code and hierarchy
# metrics (identifier, what it measures, one row for what) and that of the
# wrappers (identifier, function, what it counts). Fails when a text holds
# what would end its string early.

file(STRINGS "${DOC}" lines REGEX "^\\| \\[?`")
set(entries "")
foreach(line IN LISTS lines)
  set(id "")
  if(line MATCHES "^\\| \\[`([^`]+)`\\]\\(#([^)]+)\\) \\| ([^|]+) \\| ([^|]+) \\|$")
    set(id "${CMAKE_MATCH_1}")
    set(anchor "${CMAKE_MATCH_2}")
    string(STRIP "${CMAKE_MATCH_3}" measures)
    string(STRIP "${CMAKE_MATCH_4}" rows)
    set(short "${measures}")
    set(help "${measures}; one row for ${rows}.")
  elseif(line MATCHES "^\\| `([^`]+)` \\| `([^`]+)` \\| ([^|]+) \\|$")
    set(id "${CMAKE_MATCH_1}")
    set(anchor "the-wrappers")
    string(STRIP "${CMAKE_MATCH_3}" counts)
    string(REGEX REPLACE "^its " "an artifact's " counts "${counts}")
    set(short "${counts}, as the environment's function ${CMAKE_MATCH_2} counts them")
    set(help "${short}; one row for each artifact of the query with a recorded answer.")
  endif()
  if(NOT id STREQUAL "")
    string(REPLACE "`" "" short "${short}")
    string(REPLACE "`" "" help "${help}")
    foreach(text short help)
      string(SUBSTRING "${${text}}" 0 1 first)
      string(TOUPPER "${first}" first)
      string(SUBSTRING "${${text}}" 1 -1 rest)
      set(${text} "${first}${rest}")
    endforeach()
    set(short "${short}.")
    string(FIND "${short}${help}" ")qdhelp\"" bad)
    if(NOT bad EQUAL -1)
      message(FATAL_ERROR "${DOC}: the text of ${id} holds )qdhelp\"")
    endif()
    string(APPEND entries "    {R\"qdhelp(${id})qdhelp\", R\"qdhelp(${short})qdhelp\",\n"
                          "     R\"qdhelp(${help} See docs/metrics.md#${anchor}.)qdhelp\"},\n")
  endif()
endforeach()
file(WRITE "${OUT}.new" "// Generated from docs/metrics.md by MetricHelp.cmake.\n"
                        "#include \"dashboard/review/MetricHelp.hpp\"\n\n"
                        "namespace qddash {\n\n"
                        "const std::vector<MetricHelp>& metricHelp()\n{\n"
                        "    static const std::vector<MetricHelp> help = {\n${entries}    };\n"
                        "    return help;\n}\n\n} // namespace qddash\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
