# cmake -DDOC=docs/metrics.md -DOUT=MetricHelp.cpp -P MetricHelp.cmake
#
# Writes what docs/metrics.md says of each metric into a C++ source: from
# the table of the code and hierarchy metrics (identifier, what it measures,
# one row for what) and the prose of each one's section up to its first
# example; from the table of the wrappers (identifier, function, what it
# counts) and the prose that opens their section. Fails when a metric has no
# such prose or a text holds what would end its string early.

file(READ "${DOC}" doc)

# The prose of the section under `heading`, up to its first example (a code
# block, a table or a model to save) or the next section, in `out`; a closing
# sentence that leads into the example ("On the model above:") left out.
function(section_prose heading out)
  string(FIND "${doc}" "\n${heading}\n\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${DOC}: no section \"${heading}\"")
  endif()
  string(LENGTH "\n${heading}\n\n" skip)
  math(EXPR start "${start} + ${skip}")
  string(SUBSTRING "${doc}" ${start} -1 rest)
  string(LENGTH "${rest}" end)
  foreach(stop "\n```" "\nSaved as " "\n#" "\n|")
    string(FIND "${rest}" "${stop}" at)
    if(NOT at EQUAL -1 AND at LESS end)
      set(end ${at})
    endif()
  endforeach()
  string(SUBSTRING "${rest}" 0 ${end} prose)
  string(STRIP "${prose}" prose)
  string(REGEX REPLACE "([.)]) [^.:]+:$" "\\1" prose "${prose}")
  spelled_links("${prose}" prose)
  if(prose STREQUAL "" OR prose MATCHES ":$")
    message(FATAL_ERROR "${DOC}: the section \"${heading}\" opens with no description")
  endif()
  set(${out} "${prose}" PARENT_SCOPE)
endfunction()

# Links of markdown `text` as their text and the file they lead to, named
# from the repository's root, in `out`: a log's reader has no page to follow
# a relative link from.
function(spelled_links text out)
  string(REGEX REPLACE "\\]\\(#" "](metrics.md#" text "${text}")
  string(REGEX REPLACE "\\[([^]]*)\\]\\(([^)]*)\\)" "\\1 (docs/\\2)" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Markdown `text` as plain text in `out`: no code marks or emphasis, each
# paragraph and list item on a line of its own.
function(plain_text text out)
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "*" "" text "${text}")
  string(REGEX REPLACE "\n\n+" "\r" text "${text}")
  string(REPLACE "\n- " "\r- " text "${text}")
  string(REGEX REPLACE "\n *" " " text "${text}")
  string(REPLACE "\r" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(capitalised text out)
  string(SUBSTRING "${text}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${text}" 1 -1 rest)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

section_prose("## The wrappers" wrappers_md)
plain_text("${wrappers_md}" wrappers_text)

file(STRINGS "${DOC}" lines REGEX "^\\| \\[?`")
set(entries "")
foreach(line IN LISTS lines)
  set(id "")
  if(line MATCHES "^\\| \\[`([^`]+)`\\]\\(#([^)]+)\\) \\| ([^|]+) \\| ([^|]+) \\|$")
    set(id "${CMAKE_MATCH_1}")
    set(anchor "${CMAKE_MATCH_2}")
    set(measures "${CMAKE_MATCH_3}")
    set(rows "${CMAKE_MATCH_4}")
    string(STRIP "${measures}" measures)
    string(STRIP "${rows}" rows)
    string(REPLACE "`" "" rows "${rows}")
    capitalised("${measures}." short)
    section_prose("## ${id}" prose_md)
    plain_text("${prose_md}" full)
    set(more "One row for ${rows}. See docs/metrics.md#${anchor}.")
    set(help "${full}\n${more}")
    set(markdown "${prose_md}\n\n${more}")
  elseif(line MATCHES "^\\| `([^`]+)` \\| `([^`]+)` \\| ([^|]+) \\|$")
    set(id "${CMAKE_MATCH_1}")
    set(function "metric.internal.algorithms.${CMAKE_MATCH_2}")
    set(counts "${CMAKE_MATCH_3}")
    string(STRIP "${counts}" counts)
    string(REGEX REPLACE ", as this function counts them$" "" counts "${counts}")
    string(REGEX REPLACE "^its " "an artifact's " counts "${counts}")
    capitalised("${counts}, as the environment's function ${function} counts them." short)
    set(full "${short}\n${wrappers_text}")
    set(more "One row for each artifact of the query with a recorded answer. See docs/metrics.md#the-wrappers.")
    set(help "${full}\n${more}")
    set(markdown "${short}\n\n${wrappers_md}\n\n${more}")
  endif()
  if(NOT id STREQUAL "")
    # What the rule finds, never the identifier itself.
    string(REGEX REPLACE "^qdcomp\\." "" name "${id}")
    string(APPEND name "AboveLimit")
    set(entry "")
    foreach(text id name short full help markdown)
      string(FIND "${${text}}" ")qdhelp\"" bad)
      if(NOT bad EQUAL -1)
        message(FATAL_ERROR "${DOC}: the text of ${id} holds )qdhelp\"")
      endif()
      string(APPEND entry "R\"qdhelp(${${text}})qdhelp\", ")
    endforeach()
    string(APPEND entries "    {${entry}},\n")
  endif()
endforeach()
file(WRITE "${OUT}.new" "// Generated from docs/metrics.md by MetricHelp.cmake.\n"
                        "#include \"dashboard/review/MetricHelp.hpp\"\n\n"
                        "namespace qddash {\n\n"
                        "const std::vector<MetricHelp>& metricHelp()\n{\n"
                        "    static const std::vector<MetricHelp> help = {\n${entries}    };\n"
                        "    return help;\n}\n\n} // namespace qddash\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
