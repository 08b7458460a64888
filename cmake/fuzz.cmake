# The fuzz harness (fuzz/): the command target over the dispatcher the hosts call and
# the loopback host's request checks.
#
# Every build: gym_fuzz_replay (and gym_fuzz_replay_loopback) replay inputs through the
# same entry points without libFuzzer; each input kept under tests/fuzz_regressions/ is
# a ctest test of its own, and the seed corpus replays as one test.
# With GYM_FUZZ=ON (clang): the libFuzzer targets gym_fuzz_commands and
# gym_fuzz_loopback.

set(FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)
set(FUZZ_HARNESS ${FUZZ_DIR}/harness.cpp ${FUZZ_DIR}/command_target.cpp)

add_executable(gym_fuzz_replay ${FUZZ_DIR}/replay_main.cpp ${FUZZ_HARNESS})
target_include_directories(gym_fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(gym_fuzz_replay PRIVATE gymcore)
target_precompile_headers(gym_fuzz_replay REUSE_FROM gymcore)

set(FUZZ_LOOPBACK OFF)
if(TARGET gymshell_loopback)
  set(FUZZ_LOOPBACK ON)
  add_executable(gym_fuzz_replay_loopback ${FUZZ_DIR}/replay_main.cpp ${FUZZ_DIR}/loopback_target.cpp)
  target_include_directories(gym_fuzz_replay_loopback PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(gym_fuzz_replay_loopback PRIVATE gymcore gymshell_assets gymshell_lock PkgConfig::HTTPLIB)
endif()

# The seed corpus of fuzz/corpus/<kind> replayed as one test, and each input kept under
# tests/fuzz_regressions/<kind>/ as a test of its own.
function(gym_fuzz_replay_tests kind replay corpus_timeout)
  add_test(NAME fuzz_corpus_${kind} COMMAND ${replay} ${FUZZ_DIR}/corpus/${kind})
  set_tests_properties(fuzz_corpus_${kind} PROPERTIES LABELS core TIMEOUT ${corpus_timeout})
  file(GLOB regressions CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz_regressions/${kind}/*)
  foreach(f ${regressions})
    get_filename_component(n ${f} NAME)
    add_test(NAME fuzz_regression_${kind}_${n} COMMAND ${replay} ${f})
    set_tests_properties(fuzz_regression_${kind}_${n} PROPERTIES LABELS core TIMEOUT 120)
  endforeach()
endfunction()

gym_fuzz_replay_tests(commands gym_fuzz_replay 300)
if(FUZZ_LOOPBACK)
  gym_fuzz_replay_tests(loopback gym_fuzz_replay_loopback 120)
endif()

if(GYM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "GYM_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_executable(gym_fuzz_commands ${FUZZ_HARNESS})
  target_include_directories(gym_fuzz_commands PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(gym_fuzz_commands PRIVATE gymcore)
  target_link_options(gym_fuzz_commands PRIVATE -fsanitize=fuzzer)
  target_precompile_headers(gym_fuzz_commands REUSE_FROM gymcore)
  if(FUZZ_LOOPBACK)
    add_executable(gym_fuzz_loopback ${FUZZ_DIR}/loopback_target.cpp)
    target_include_directories(gym_fuzz_loopback PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(gym_fuzz_loopback PRIVATE gymcore gymshell_assets gymshell_lock PkgConfig::HTTPLIB)
    target_link_options(gym_fuzz_loopback PRIVATE -fsanitize=fuzzer)
  endif()
endif()

# Writes fuzz/corpus/commands and fuzz/gym.dict from the command table (run by hand
# after commands change: gym_fuzz_seedgen fuzz/seeds fuzz/corpus/commands fuzz/gym.dict).
add_executable(gym_fuzz_seedgen EXCLUDE_FROM_ALL ${FUZZ_DIR}/seed_gen.cpp)
target_link_libraries(gym_fuzz_seedgen PRIVATE gymcore)
target_precompile_headers(gym_fuzz_seedgen REUSE_FROM gymcore)
