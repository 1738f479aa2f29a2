# Run by CTest as it starts: lists the tests of one test program (KL_PROGRAM) and adds a CTest entry
# for each suite, "<folder>:<Suite>", or for a suite of more than KL_CHUNK tests one per part of it,
# "<folder>:<Suite>#2/3". Each entry is one process that runs its tests in order; a failing test is
# named in the entry's output ("[  FAILED  ] Suite.Test"). The list is read again when the program
# is rebuilt.
if(NOT EXISTS "${KL_PROGRAM}")
  add_test("${KL_PREFIX}NOT_BUILT" "${KL_PROGRAM}")
  return()
endif()
if(NOT EXISTS "${KL_CTEST_FILE}" OR NOT "${KL_CTEST_FILE}" IS_NEWER_THAN "${KL_PROGRAM}" OR
   NOT "${KL_CTEST_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}" OR
   NOT "${KL_CTEST_FILE}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}")
  execute_process(COMMAND "${KL_PROGRAM}" --gtest_list_tests TIMEOUT 60 OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${KL_PROGRAM} --gtest_list_tests ended with ${rc}:\n${listed}")
  endif()
  # Suite lines end with "." (and maybe a "# TypeParam" note); test lines start with two blanks
  # (and maybe a "# GetParam()" note).
  string(REPLACE ";" "\\;" listed "${listed}")
  string(REPLACE "\n" ";" listed "${listed}")
  set(suites "")
  foreach(line IN LISTS listed)
    if(line MATCHES "^  ([^ ]+)")
      list(APPEND "tests_${suite}" "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set("tests_${suite}" "")
    endif()
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    list(LENGTH "tests_${suite}" count)
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR parts "(${count} + ${KL_CHUNK} - 1) / ${KL_CHUNK}")
    math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
    foreach(part RANGE 1 ${parts})
      if(parts EQUAL 1)
        set(name "${KL_PREFIX}${suite}")
        set(filter "${suite}.*")
      else()
        set(name "${KL_PREFIX}${suite}#${part}/${parts}")
        math(EXPR first "(${part} - 1) * ${size}")
        list(SUBLIST "tests_${suite}" ${first} ${size} mine)
        list(TRANSFORM mine PREPEND "${suite}.")
        string(JOIN ":" filter ${mine})
      endif()
      string(APPEND script "add_test([==[${name}]==] [==[${KL_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[KL_TEST_TEMPLATES=${KL_TEMPLATES}]==] "
        "FIXTURES_REQUIRED kl_templates LABELS [==[${KL_LABEL}]==] TIMEOUT 600)\n")
    endforeach()
  endforeach()
  file(WRITE "${KL_CTEST_FILE}" "${script}")
endif()
include("${KL_CTEST_FILE}")
