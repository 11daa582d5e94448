# Every outside library the project uses, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport Svg Test)

pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# HTTP transfers (Debian's libcurl4-openssl-dev: TLS through OpenSSL, threaded resolver).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

find_path(UTF8CPP_INCLUDE_DIR utf8.h PATHS /usr/include/utf8cpp REQUIRED)
add_library(Tesselin::utf8cpp INTERFACE IMPORTED)
set_target_properties(Tesselin::utf8cpp PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${UTF8CPP_INCLUDE_DIR})

find_path(CIMG_INCLUDE_DIR CImg.h PATHS ${CMAKE_SOURCE_DIR}/third_party/cimg REQUIRED)
add_library(Tesselin::cimg INTERFACE IMPORTED)
set_target_properties(Tesselin::cimg PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CIMG_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS "cimg_display=0")

find_path(LODEPNG_INCLUDE_DIR lodepng.h REQUIRED)
find_library(LODEPNG_LIBRARY lodepng REQUIRED)
add_library(Tesselin::lodepng UNKNOWN IMPORTED)
set_target_properties(Tesselin::lodepng PROPERTIES
    IMPORTED_LOCATION ${LODEPNG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LODEPNG_INCLUDE_DIR})

find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

find_path(QWT_INCLUDE_DIR qwt_plot.h PATHS /usr/include/qwt REQUIRED)
find_library(QWT_LIBRARY qwt-qt5 REQUIRED)
add_library(Tesselin::qwt UNKNOWN IMPORTED)
set_target_properties(Tesselin::qwt PROPERTIES
    IMPORTED_LOCATION ${QWT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QWT_INCLUDE_DIR})

if(TESSELIN_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(TESSELIN_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
