# Compiles usage_letters.cpp once per case: the matching declarations must
# compile, and each mismatched one (usage letters, defaults, variants) must be
# refused with the check's message.
#   cmake -DCXX=... -DSOURCE_DIR=... -DINCLUDES=a|b|... -P compile_fail.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only -I${SOURCE_DIR})
foreach(dir IN LISTS includes)
  list(APPEND flags -I${dir})
endforeach()
set(source ${SOURCE_DIR}/tests/compile/usage_letters.cpp)

# case                          what the compiler must name (- : must compile)
set(cases
  MATCHING                      -
  ONE_LETTER_TOO_MANY           usage_letters_differ_from_the_words_the_parameters_read
  ONE_LETTER_TOO_FEW            usage_letters_differ_from_the_words_the_parameters_read
  METHOD_WITHOUT_SELF           usage_letters_differ_from_the_words_the_parameters_read
  INTERP_GIVEN_A_LETTER         usage_letters_differ_from_the_words_the_parameters_read
  OPTIONAL_WITHOUT_BAR          usage_letters_before_the_bar_differ_from_the_required_parameters
  REQUIRED_AFTER_BAR            usage_letters_before_the_bar_differ_from_the_required_parameters
  OPTIONAL_BEFORE_REQUIRED      "optional parameters must come last"
  DEFAULT_OF_ANOTHER_TYPE       "a default does not convert to its parameter"
  A_DEFAULT_FOR_SELF            "more defaults than parameters"
  MORE_DEFAULTS_THAN_PARAMETERS "more defaults than parameters"
  MORE_VARIANTS_THAN_A_COMMAND_HOLDS "more variants than a Command holds"
  NO_COLON                      usage_format_must_be_letters_o_with_at_most_one_bar_then_a_colon
  TWO_BARS                      usage_format_must_be_letters_o_with_at_most_one_bar_then_a_colon)

set(failures "")
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} name)
  list(GET cases ${j} expected)
  execute_process(COMMAND ${CXX} ${flags} -DCASE_${name} ${source}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "-")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${name}: should compile, but:\n${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${name}: compiled, but the declaration does not match its parameters\n")
  elseif(NOT err MATCHES "${expected}")
    string(APPEND failures "${name}: refused without naming ${expected}:\n${err}\n")
  else()
    message(STATUS "${name}: refused as it should be")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
