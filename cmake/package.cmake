# The icons made from the interface's logo, the window's default icon compiled into the
# program, the installable package (make package: build/gym_<version>_<arch>.deb) and the
# tests of what a gym's computer installs and runs.

# ---- icons ---------------------------------------------------------------------------
# The package's icons in build/icons (hicolor 32, 48, 64, 128 and 128@2, and the Apple and
# Windows files), and the 32, 48, 64 and 128 px ones as the RGBA pixels the window
# shows. No metadata in the pictures, so the same logo gives the same bytes.
find_program(MAGICK_CONVERT convert REQUIRED)  # ImageMagick, from scripts/install-deps
set(LOGO ${CMAKE_SOURCE_DIR}/web/public/logo.png)
set(ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(ICON_WORK ${CMAKE_BINARY_DIR}/icon-work)  # the other sizes and the raw pixels
set(ICONS ${ICON_DIR}/32x32.png ${ICON_DIR}/48x48.png ${ICON_DIR}/64x64.png ${ICON_DIR}/128x128.png
  ${ICON_DIR}/128x128@2x.png ${ICON_DIR}/icon.icns ${ICON_DIR}/icon.ico)
set(WINDOW_ICON_CPP ${GEN_DIR}/window_icon.cpp)
set(PNG_OUT -strip -define png:exclude-chunks=date,time)

add_executable(icon_gen ${CMAKE_SOURCE_DIR}/tools/icon_gen.cpp)

set(ICON_COMMANDS)
set(WINDOW_ICON_ARGS)
foreach(size 32 48 64 128)
  list(APPEND ICON_COMMANDS
    COMMAND ${MAGICK_CONVERT} ${LOGO} -resize ${size}x${size} ${PNG_OUT} PNG32:${size}x${size}.png
    COMMAND ${MAGICK_CONVERT} ${size}x${size}.png -depth 8 rgba:${ICON_WORK}/window-${size}.rgba)
  list(APPEND WINDOW_ICON_ARGS ${size}x${size}=${ICON_WORK}/window-${size}.rgba)
endforeach()
add_custom_command(
  OUTPUT ${ICONS} ${WINDOW_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_DIR} ${ICON_WORK}
  ${ICON_COMMANDS}
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 256x256 ${PNG_OUT} PNG32:128x128@2x.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 512x512 ${PNG_OUT} PNG32:${ICON_WORK}/512.png
  COMMAND icon_gen icns icon.icns ic11=32x32.png ic12=64x64.png ic07=128x128.png ic13=128x128@2x.png
          ic08=128x128@2x.png ic14=${ICON_WORK}/512.png ic09=${ICON_WORK}/512.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} ${PNG_OUT} -define icon:auto-resize=256,64,48,32,24,16 icon.ico
  COMMAND icon_gen rgba ${WINDOW_ICON_CPP} ${WINDOW_ICON_ARGS}
  DEPENDS ${LOGO} icon_gen
  WORKING_DIRECTORY ${ICON_DIR}
  COMMENT "Making the icons from web/public/logo.png"
  VERBATIM)
target_sources(gymshell_desktop PRIVATE ${WINDOW_ICON_CPP})

# ---- the package ---------------------------------------------------------------------
# Only where an interface is embedded: a package of the bare hosts shows nothing.
find_program(DPKG_DEB dpkg-deb)
# A prebuilt interface from before the interface build listed its packages cannot say
# whose licences the package must carry.
if(GYM_WEB_DIST AND NOT EXISTS ${GYM_WEB_DIST}/bundled-packages.json)
  message(WARNING "GYM_WEB_DIST has no bundled-packages.json (built before the list existed): "
    "no package target and no package tests; rebuild the interface (npm run build) to have them")
  set(GYM_DEB_POSSIBLE OFF)
else()
  set(GYM_DEB_POSSIBLE ON)
endif()
if(DPKG_DEB AND GYM_DEB_POSSIBLE AND (GYM_WITH_WEB OR GYM_WEB_DIST))
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE GYM_DEB_ARCH
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(GYM_DEB ${CMAKE_BINARY_DIR}/gym_${PROJECT_VERSION}_${GYM_DEB_ARCH}.deb)

  # usr/share/doc/gym/copyright: the owner's part, then every bundled work's notices and
  # licence, from the list the interface build leaves in its folder (a prebuilt
  # GYM_WEB_DIST carries it too) and the licence files in web/node_modules.
  find_program(NODE node REQUIRED)
  find_program(FC_SCAN fc-scan REQUIRED)  # font family names, from fontconfig
  get_target_property(JSON_INCLUDE nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  list(GET JSON_INCLUDE 0 JSON_INCLUDE)
  set(GYM_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
  add_custom_command(
    OUTPUT ${GYM_COPYRIGHT}
    COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/scripts/make-copyright.mjs ${CMAKE_SOURCE_DIR}/packaging/copyright
            ${DIST_DIR} ${WEB_DIR}/node_modules ${JSON_INCLUDE} ${GYM_COPYRIGHT}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-copyright.mjs ${CMAKE_SOURCE_DIR}/packaging/copyright ${DIST_DEPENDS}
    COMMENT "Writing the package's copyright file from the bundled works' licences"
    VERBATIM)
  add_custom_target(gym_copyright ALL DEPENDS ${GYM_COPYRIGHT})

  # From the program this build made: stripped into the package, never built again.
  set(MAKE_DEB bash ${CMAKE_SOURCE_DIR}/scripts/make-deb ${PROJECT_VERSION} ${GYM_DEB_ARCH}
    $<TARGET_FILE:gym> ${ICON_DIR} ${GYM_COPYRIGHT} ${GYM_DEB})
  add_custom_target(package
    COMMAND ${MAKE_DEB}
    DEPENDS gym gym_copyright ${ICONS}
    COMMENT "Packaging build/gym_${PROJECT_VERSION}_${GYM_DEB_ARCH}.deb"
    USES_TERMINAL
    VERBATIM)

  # ---- tests ---------------------------------------------------------------------------
  set(PKG_TESTS ${CMAKE_SOURCE_DIR}/tests/package)
  # The same command as make package, so the tests check what it makes.
  add_test(NAME package_build COMMAND ${MAKE_DEB})
  set_tests_properties(package_build PROPERTIES LABELS package FIXTURES_SETUP gym_deb TIMEOUT 300)
  foreach(check contents lintian hardening manpage copyright validate apt)
    add_test(NAME package_${check}
      COMMAND bash ${PKG_TESTS}/deb_checks.sh ${check} ${GYM_DEB} ${PROJECT_VERSION} ${DIST_DIR})
    set_tests_properties(package_${check} PROPERTIES LABELS package FIXTURES_REQUIRED gym_deb TIMEOUT 300)
  endforeach()
  # The package unpacked as a user would run it, and a backup restored by hand.
  if(NODE AND EXISTS /usr/bin/chromium)
    add_test(NAME package_installed COMMAND ${NODE} --test ${PKG_TESTS}/installed.test.mjs)
    set_tests_properties(package_installed PROPERTIES LABELS package FIXTURES_REQUIRED gym_deb TIMEOUT 180
      PROCESSORS 3 ENVIRONMENT "GYM_DEB=${GYM_DEB}")
  endif()
endif()

# The program's own window under X: its class and its icon, read with xprop.
find_program(XPROP xprop)
if(XVFB_RUN AND DBUS_RUN_SESSION AND XPROP AND (GYM_WITH_WEB OR GYM_WEB_DIST))
  add_test(NAME desktop_window_icon
    COMMAND ${DBUS_RUN_SESSION} -- ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
            bash ${CMAKE_SOURCE_DIR}/tests/package/window_icon.sh $<TARGET_FILE:gym> ${ICON_DIR})
  set_tests_properties(desktop_window_icon PROPERTIES TIMEOUT 90 LABELS desktop PROCESSORS 3)
endif()
