# Build set-up of the text subsystem. The fonts built into the player's
# read-only data: the three Vera faces of Debian's ttf-bitstream-vera and the
# "fixed" bitmap strikes of xfonts-base that stand in for the default bitmap
# font. embedded_fonts.cpp pulls the files
# in with .incbin; the paths come from here.
set(LV_VERA_DIR /usr/share/fonts/truetype/ttf-bitstream-vera CACHE PATH "Directory of Vera.ttf, VeraSe.ttf, VeraMono.ttf")
set(LV_FIXED_DIR /usr/share/fonts/X11/misc CACHE PATH "Directory of the fixed bitmap strikes (NxM-ISO8859-1.pcf.gz)")
set(lv_embedded_fonts
    ${LV_VERA_DIR}/Vera.ttf ${LV_VERA_DIR}/VeraSe.ttf ${LV_VERA_DIR}/VeraMono.ttf
    ${LV_FIXED_DIR}/5x8-ISO8859-1.pcf.gz ${LV_FIXED_DIR}/6x10-ISO8859-1.pcf.gz
    ${LV_FIXED_DIR}/6x13-ISO8859-1.pcf.gz ${LV_FIXED_DIR}/7x14-ISO8859-1.pcf.gz
    ${LV_FIXED_DIR}/9x15-ISO8859-1.pcf.gz ${LV_FIXED_DIR}/9x18-ISO8859-1.pcf.gz
    ${LV_FIXED_DIR}/10x20-ISO8859-1.pcf.gz)
foreach(font IN LISTS lv_embedded_fonts)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: install ttf-bitstream-vera and xfonts-base (scripts/setup.sh does)")
  endif()
endforeach()
set_source_files_properties(${CMAKE_SOURCE_DIR}/text/embedded_fonts.cpp PROPERTIES
    OBJECT_DEPENDS "${lv_embedded_fonts}"
    COMPILE_DEFINITIONS "LV_VERA_DIR=\"${LV_VERA_DIR}\";LV_FIXED_DIR=\"${LV_FIXED_DIR}\"")
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

