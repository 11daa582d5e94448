# The fonts that map text is drawn with: the DejaVu families and Unifont, taken from
# where Debian installs them (scripts/install-deps.sh) and provided as fonts/ next to
# the program, both in the build tree (build/app/fonts) and in the installation.
# Debian ships Unifont as OpenType; the program asks for it under the name of the
# TrueType release it was made with, and FreeType reads either.

include_guard(GLOBAL)

set(TESSELIN_FONTS_DIR ${CMAKE_BINARY_DIR}/app/fonts CACHE INTERNAL "Fonts directory next to the program in the build tree")
set(TESSELIN_INSTALL_PROGRAM_DIR bin CACHE STRING "Installation folder of the program, relative to the prefix")

set(TESSELIN_DEJAVU_FONTS
    DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSans-BoldOblique.ttf DejaVuSans-Oblique.ttf
    DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf DejaVuSansMono-BoldOblique.ttf DejaVuSansMono-Oblique.ttf
    DejaVuSerif.ttf DejaVuSerif-Bold.ttf DejaVuSerif-BoldItalic.ttf DejaVuSerif-Italic.ttf)
set(TESSELIN_UNIFONT_NAME unifont-6.3.20131020.ttf)

set(_tesselin_font_outputs "")

function(_tesselin_provide_font source target_name)
    set(output ${TESSELIN_FONTS_DIR}/${target_name})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSELIN_FONTS_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${output}
        DEPENDS ${source}
        COMMENT "Providing font ${target_name}"
        VERBATIM)
    install(FILES ${source} DESTINATION ${TESSELIN_INSTALL_PROGRAM_DIR}/fonts RENAME ${target_name})
    set(_tesselin_font_outputs ${_tesselin_font_outputs} ${output} PARENT_SCOPE)
endfunction()

foreach(font IN LISTS TESSELIN_DEJAVU_FONTS)
    string(MAKE_C_IDENTIFIER "TESSELIN_FONT_${font}" var)
    find_file(${var} ${font}
        PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu /usr/share/fonts/TTF
        NO_DEFAULT_PATH)
    if(${var})
        _tesselin_provide_font(${${var}} ${font})
    else()
        message(WARNING "Font ${font} not found: install fonts-dejavu-core and fonts-dejavu-extra")
    endif()
endforeach()

find_file(TESSELIN_UNIFONT_SOURCE NAMES unifont.otf unifont.ttf ${TESSELIN_UNIFONT_NAME}
    PATHS /usr/share/fonts/opentype/unifont /usr/share/fonts/truetype/unifont /usr/share/fonts/unifont
    NO_DEFAULT_PATH)
if(TESSELIN_UNIFONT_SOURCE)
    _tesselin_provide_font(${TESSELIN_UNIFONT_SOURCE} ${TESSELIN_UNIFONT_NAME})
else()
    message(WARNING "Unifont not found: install fonts-unifont")
endif()

add_custom_target(tesselin_fonts ALL DEPENDS ${_tesselin_font_outputs})
