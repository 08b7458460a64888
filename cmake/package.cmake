# The icons made from the interface's logo, the window's default icon compiled into the
# program, the installable package (make package: build/gym_<version>_<arch>.deb) and the
# tests of what a gym's computer installs and runs.

# ---- icons ---------------------------------------------------------------------------
# The package's five icons in build/icons, and the 32 x 32 one as the RGBA pixels the
# window shows. No metadata in the pictures, so the same logo gives the same bytes.
find_program(MAGICK_CONVERT convert REQUIRED)  # ImageMagick, from scripts/install-deps
set(LOGO ${CMAKE_SOURCE_DIR}/web/public/logo.png)
set(ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(ICONS ${ICON_DIR}/32x32.png ${ICON_DIR}/128x128.png ${ICON_DIR}/128x128@2x.png ${ICON_DIR}/icon.icns
  ${ICON_DIR}/icon.ico)
set(WINDOW_ICON_CPP ${GEN_DIR}/window_icon.cpp)
set(PNG_OUT -strip -define png:exclude-chunks=date,time)

add_executable(icon_gen ${CMAKE_SOURCE_DIR}/tools/icon_gen.cpp)

add_custom_command(
  OUTPUT ${ICONS} ${WINDOW_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_DIR}/sizes
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 32x32 ${PNG_OUT} PNG32:32x32.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 128x128 ${PNG_OUT} PNG32:128x128.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 256x256 ${PNG_OUT} PNG32:128x128@2x.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 64x64 ${PNG_OUT} PNG32:sizes/64.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} -resize 512x512 ${PNG_OUT} PNG32:sizes/512.png
  COMMAND icon_gen icns icon.icns ic11=32x32.png ic12=sizes/64.png ic07=128x128.png ic13=128x128@2x.png
          ic08=128x128@2x.png ic14=sizes/512.png ic09=sizes/512.png
  COMMAND ${MAGICK_CONVERT} ${LOGO} ${PNG_OUT} -define icon:auto-resize=256,64,48,32,24,16 icon.ico
  COMMAND ${MAGICK_CONVERT} 32x32.png -depth 8 rgba:sizes/window.rgba
  COMMAND icon_gen rgba ${WINDOW_ICON_CPP} 32 32 sizes/window.rgba
  DEPENDS ${LOGO} icon_gen
  WORKING_DIRECTORY ${ICON_DIR}
  COMMENT "Making the icons from web/public/logo.png"
  VERBATIM)
target_sources(gymshell_desktop PRIVATE ${WINDOW_ICON_CPP})
