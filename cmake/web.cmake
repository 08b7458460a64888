# The interface and its hosts: the web build, the asset generator and the compressed
# asset table, the desktop window and the loopback server, and their tests.

pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(GYM_WEB_DIST "" CACHE PATH
  "Embed this already built interface folder instead of building web/ (for work on the hosts)")

set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GEN_DIR})

# ---- the typed contract --------------------------------------------------------------
# The interface's command and record types, written from the core's table (never by
# hand) before every interface build. Not committed: a build cannot type-check against a
# stale copy, and the test below fails when the copy in the tree is not the table's.
# It lives in web/generated/, outside the folders globbed below: a file appearing in
# them during a build would make the next build configure again.
set(CONTRACT_TS ${WEB_DIR}/generated/contract.gen.ts)
if(GYM_WITH_WEB)
  add_executable(contract_gen ${CMAKE_SOURCE_DIR}/tools/contract_gen.cpp)
  target_link_libraries(contract_gen PRIVATE gymcore)
  target_precompile_headers(contract_gen REUSE_FROM gymcore)
  # Runs when contract_gen is relinked (or the file is gone); the file is written only
  # when its text changed, so the interface rebuilds only then (restat on the by-product).
  add_custom_command(
    OUTPUT ${GEN_DIR}/contract.stamp
    BYPRODUCTS ${CONTRACT_TS}
    COMMAND contract_gen ${CONTRACT_TS}
    COMMAND ${CMAKE_COMMAND} -E touch ${GEN_DIR}/contract.stamp
    DEPENDS contract_gen
    COMMENT "Writing the interface's typed contract (web/generated/contract.gen.ts)"
    VERBATIM)
  add_custom_target(web_contract ALL DEPENDS ${GEN_DIR}/contract.stamp)
endif()

# ---- the interface build ------------------------------------------------------------
if(GYM_WEB_DIST)
  set(DIST_DIR ${GYM_WEB_DIST})
  file(GLOB_RECURSE DIST_DEPENDS CONFIGURE_DEPENDS ${GYM_WEB_DIST}/*)
elseif(GYM_WITH_WEB)
  find_program(NPM npm REQUIRED)
  set(DIST_DIR ${WEB_DIR}/dist)
  file(GLOB_RECURSE WEB_INPUTS CONFIGURE_DEPENDS
    ${WEB_DIR}/src/* ${WEB_DIR}/public/* ${WEB_DIR}/scripts/* ${WEB_DIR}/tsconfig*.json)
  list(APPEND WEB_INPUTS ${WEB_DIR}/index.html ${WEB_DIR}/package.json ${WEB_DIR}/package-lock.json
    ${WEB_DIR}/vite.config.ts)
  list(APPEND WEB_INPUTS ${CONTRACT_TS})
  # npm ci only when the installed tree is missing or older than the lock file (npm
  # writes node_modules/.package-lock.json last on every install).
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/web-build.stamp
    COMMAND sh -c "if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then ${NPM} ci; fi"
    # A contract edited by hand is put right before it is built against.
    COMMAND contract_gen ${CONTRACT_TS}
    COMMAND ${NPM} run build
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/web-build.stamp
    DEPENDS ${WEB_INPUTS}
    WORKING_DIRECTORY ${WEB_DIR}
    USES_TERMINAL
    COMMENT "Building the interface (web/dist)"
    VERBATIM)
  set(DIST_DEPENDS ${CMAKE_BINARY_DIR}/web-build.stamp)
else()
  # No interface: the hosts still build, with an empty table.
  set(DIST_DIR ${CMAKE_BINARY_DIR}/empty-dist)
  file(MAKE_DIRECTORY ${DIST_DIR})
  set(DIST_DEPENDS)
endif()

# ---- the asset generator and the table ----------------------------------------------
add_executable(embed_gen ${CMAKE_SOURCE_DIR}/tools/embed_gen.cpp)
target_link_libraries(embed_gen PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(ASSET_TABLE_CPP ${GEN_DIR}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${ASSET_TABLE_CPP}
  COMMAND embed_gen ${DIST_DIR} ${ASSET_TABLE_CPP} ${CMAKE_BINARY_DIR}/asset-cache
  DEPENDS embed_gen ${DIST_DEPENDS}
  COMMENT "Compressing the interface into the asset table"
  VERBATIM)
# Megabytes of literals: neither optimising nor debug information buys anything.
set_source_files_properties(${ASSET_TABLE_CPP} PROPERTIES COMPILE_OPTIONS "-O0;-g0")

# The pure lookup (tests link it on a small fixture table).
add_library(gymshell_assets STATIC ${CMAKE_SOURCE_DIR}/src/shell/assets.cpp)
target_include_directories(gymshell_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(gymshell_assets PUBLIC PkgConfig::BROTLI)

add_library(gym_asset_table STATIC ${ASSET_TABLE_CPP})
target_link_libraries(gym_asset_table PUBLIC gymshell_assets)

# The gym's lock, which both hosts take before start-up.
add_library(gymshell_lock STATIC ${CMAKE_SOURCE_DIR}/src/shell/instance_lock.cpp)
target_include_directories(gymshell_lock PUBLIC ${CMAKE_SOURCE_DIR}/src)

add_library(gymshell_loopback STATIC ${CMAKE_SOURCE_DIR}/src/shell/loopback.cpp)
# The core's objects are linked once, into each program; these only need its headers.
target_link_libraries(gymshell_loopback PUBLIC gymshell_assets gymshell_lock nlohmann_json::nlohmann_json
  PkgConfig::HTTPLIB)

add_library(gymshell_desktop STATIC ${CMAKE_SOURCE_DIR}/src/shell/desktop.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/config.cpp)
target_link_libraries(gymshell_desktop PUBLIC gymshell_assets gym_asset_table gymshell_lock
  nlohmann_json::nlohmann_json PkgConfig::WEBKIT)

target_link_libraries(gym PRIVATE gymshell_desktop gymshell_loopback gym_asset_table)
target_link_libraries(gym_tests PRIVATE gymshell_assets gymshell_loopback)

# ---- tests ---------------------------------------------------------------------------
if(GYM_WITH_WEB)
  # The contract in the tree is exactly what the table gives, and the interface (screens
  # and the @ts-expect-error checks under web/tests) type-checks against it.
  add_test(NAME contract_fresh COMMAND contract_gen --check ${CONTRACT_TS})
  set_tests_properties(contract_fresh PROPERTIES LABELS web)
  add_test(NAME web_typecheck COMMAND npm run typecheck --silent WORKING_DIRECTORY ${WEB_DIR})
  set_tests_properties(web_typecheck PROPERTIES LABELS web TIMEOUT 300)
endif()
# Without an interface there is nothing for the window and browser tests to show.
if(GYM_WITH_WEB OR GYM_WEB_DIST)
# The real table: every script's hash, the entry document, the media types.
add_executable(gym_shell_tests ${CMAKE_SOURCE_DIR}/tests/shell/embedded_assets_test.cpp)
target_link_libraries(gym_shell_tests PRIVATE gym_asset_table OpenSSL::Crypto GTest::gtest GTest::gtest_main)
gtest_discover_tests(gym_shell_tests DISCOVERY_TIMEOUT 60)

# Desktop smoke tests: the real window under Xvfb, driven by a test host that shares the
# product's window code (the mock camera is switched on only there).
add_executable(gym_desktop_probe ${CMAKE_SOURCE_DIR}/tests/shell/desktop_probe.cpp)
pkg_check_modules(PROBE_LIBS REQUIRED IMPORTED_TARGET x11 gtk+-unix-print-3.0)
target_link_libraries(gym_desktop_probe PRIVATE gymcore gymshell_desktop PkgConfig::PROBE_LIBS)
# The emoji check the browser tests run too; the program itself, started beside the
# window as a second start.
target_compile_definitions(gym_desktop_probe PRIVATE EMOJI_CHECK_JS="${WEB_DIR}/e2e/emoji_check.js"
  GYM_BIN_PATH="$<TARGET_FILE:gym>")
add_dependencies(gym_desktop_probe gym)
find_program(XVFB_RUN xvfb-run)
find_program(DBUS_RUN_SESSION dbus-run-session)
if(XVFB_RUN AND DBUS_RUN_SESSION)
  set(ARTEFACTS ${CMAKE_BINARY_DIR}/test-artefacts)
  foreach(scenario picker bridge startup_wait camera navigation download photo emoji prefetch
                   second_start double_start already_open failed_start print rtl_fit print_white)
    # The fit is measured up to a 1920 x 1080 window.
    set(screen 1280x800x24)
    if(scenario STREQUAL "rtl_fit")
      set(screen 1920x1080x24)
    endif()
    add_test(NAME desktop_${scenario}
      COMMAND ${DBUS_RUN_SESSION} -- ${XVFB_RUN} -a -s "-screen 0 ${screen}"
              $<TARGET_FILE:gym_desktop_probe> ${scenario} ${ARTEFACTS})
    # A web view and an X server each: counted as several slots so that ctest -j N
    # does not run so many at once that their timed steps starve.
    set_tests_properties(desktop_${scenario} PROPERTIES TIMEOUT 90 LABELS desktop PROCESSORS 3)
  endforeach()
endif()

# Browser tests: Playwright (playwright-core) driving Debian's Chromium against
# gym --serve on a fresh data directory per test.
find_program(NODE node)
if(NODE AND EXISTS /usr/bin/chromium)
  file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${WEB_DIR}/e2e/*.test.mjs)
  foreach(t ${E2E_TESTS})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME e2e_${name} COMMAND ${NODE} --test ${t} WORKING_DIRECTORY ${WEB_DIR})
    # A Chromium and a gym each (several processes): counted as several slots, so a
    # full-width ctest -j runs a few at a time instead of starving their timed waits.
    # The core keeps the gym's day at UTC+2; the tests' own dates and the browser's
    # clock follow it too (TZ reaches Chromium), or they would disagree about "today"
    # for two hours every night.
    set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 180 LABELS e2e PROCESSORS 3
      ENVIRONMENT "GYM_BIN=$<TARGET_FILE:gym>;TZ=Etc/GMT-2")
  endforeach()
  # Face check-in runs the real models on a software renderer: a few seconds per
  # recognition, the first one far longer.
  if(EXISTS ${WEB_DIR}/e2e/operations_face.test.mjs)
    set_tests_properties(e2e_operations_face PROPERTIES TIMEOUT 600)
  endif()
  # Every export reopened by LibreOffice, in both languages: a label of its own (ctest -L
  # sheets), outside the e2e run, and room for the spreadsheet program's starts.
  if(EXISTS ${WEB_DIR}/e2e/exports_sheets.test.mjs)
    set_tests_properties(e2e_exports_sheets PROPERTIES TIMEOUT 900 LABELS sheets)
  endif()
  # Some twenty prints read back from PDF, in two languages and two themes: 70 to 100 s a language.
  if(EXISTS ${WEB_DIR}/e2e/prints.test.mjs)
    set_tests_properties(e2e_prints PROPERTIES TIMEOUT 600)
  endif()
  # axe-core over every route, twice (Arabic and English): about 50 s a language alone;
  # one file a theme.
  foreach(a11y frame_a11y frame_a11y_light)
    if(EXISTS ${WEB_DIR}/e2e/${a11y}.test.mjs)
      set_tests_properties(e2e_${a11y} PROPERTIES TIMEOUT 360)
    endif()
  endforeach()
endif()

endif()

# ---- benchmark -----------------------------------------------------------------------
if(benchmark_FOUND)
  add_executable(gym_asset_bench ${CMAKE_SOURCE_DIR}/bench/shell/assets_bench.cpp)
  target_link_libraries(gym_asset_bench PRIVATE gym_asset_table benchmark::benchmark)
endif()

# Member photos served by the loopback host (a small gym: a point read is a point read).
if(benchmark_FOUND)
  add_executable(gym_photo_bench ${CMAKE_SOURCE_DIR}/bench/shell/photo_bench.cpp)
  target_link_libraries(gym_photo_bench PRIVATE gymcore gymshell_loopback benchmark::benchmark)
endif()
