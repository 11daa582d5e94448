# tesselin_library(<name> [EXCLUDE <subfolders>...] [DEPENDS <targets>...])
# Builds the static library of the calling folder from every source file in it
# (subfolders included, except those named by EXCLUDE, such as a program's main).
# Headers are included as "<folder>/<File>.h", found through an include directory that
# holds the folder alone: a library and its dependents see the folders it links and no
# other, so that an include of a later folder does not compile. Resource files (.qrc) are
# not taken: a folder builds them as an object library of their own, so that linking
# registers them.
function(tesselin_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|c|h|ui)$")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
    endforeach()
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(include_root ${CMAKE_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${include_root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
    if(NOT compiled)
        # A folder whose first code has not landed yet.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${include_root})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${TESSELIN_UNITY_BUILD})
    target_include_directories(${name} PUBLIC ${include_root})
    target_compile_options(${name} PRIVATE ${TESSELIN_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tesselin_tests(<folder> LIBS <targets>... [OWN_PROGRAM <files>...])
# Test programs from the *_test.cpp files in tests/<folder>, linked with gtest_main and the
# given libraries; CTest runs each test case as a process of its own. Normally all files
# of a folder make one program, test_<folder>, which saves linking the libraries into a
# program per file. With TESSELIN_TEST_PROGRAM_PER_FILE (the default of sanitizer builds,
# whose start-up and leak check grow with the size of the program) each file makes its
# own, test_<folder>_<file name>. A file named by OWN_PROGRAM (one that replaces
# process-wide functions such as the allocator) always makes its own.
# tests/<folder>/support/ (if present) becomes a helper library named
# test_<folder>_support that later folders may link as well.
function(tesselin_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS;OWN_PROGRAM" ${ARGN})
    set(support_lib "")
    file(GLOB_RECURSE support_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
    if(support_sources)
        set(support_lib test_${folder}_support)
        add_library(${support_lib} STATIC ${support_sources})
        target_include_directories(${support_lib} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
        target_link_libraries(${support_lib} PUBLIC ${ARG_LIBS} GTest::gtest)
        target_compile_definitions(${support_lib} PUBLIC ${TESSELIN_TEST_DEFINITIONS})
        target_compile_options(${support_lib} PRIVATE ${TESSELIN_WARNINGS})
    endif()
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    # Each entry: "<program>=<source>|<source>...".
    set(programs "")
    set(together "")
    foreach(src IN LISTS test_sources)
        get_filename_component(name ${src} NAME)
        if(TESSELIN_TEST_PROGRAM_PER_FILE OR name IN_LIST ARG_OWN_PROGRAM)
            get_filename_component(base ${src} NAME_WE)
            list(APPEND programs "test_${folder}_${base}=${src}")
        else()
            list(APPEND together ${src})
        endif()
    endforeach()
    if(together)
        string(REPLACE ";" "|" joined "${together}")
        list(APPEND programs "test_${folder}=${joined}")
    endif()
    foreach(program IN LISTS programs)
        string(REPLACE "=" ";" parts "${program}")
        list(GET parts 0 target)
        list(GET parts 1 sources)
        string(REPLACE "|" ";" sources "${sources}")
        add_executable(${target} ${sources})
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
        target_link_libraries(${target} PRIVATE ${support_lib} ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
        target_compile_definitions(${target} PRIVATE ${TESSELIN_TEST_DEFINITIONS})
        target_compile_options(${target} PRIVATE ${TESSELIN_WARNINGS})
        # Test files are mostly the expansion of GoogleTest's macros over the same Qt and
        # gtest headers, so batching them pays even more than for the libraries; their
        # file-local names are therefore unique within a folder. A fixture in an anonymous
        # namespace is fine in its own file, and stays fine when batched.
        list(LENGTH sources source_count)
        if(TESSELIN_UNITY_BUILD AND source_count GREATER 1)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
            # In a batch, one file's local names would "shadow" another file's file-local
            # ones; shadowing within a file is still reported, and a program per file (the
            # sanitizer build) checks the whole of -Wshadow.
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-shadow -Wshadow=local)
        endif()
        # Under the sanitizers the test files' own code is compiled without optimisation,
        # which halves their compile time; what they test is the libraries, still built
        # at the sanitizer build's level.
        if(TESSELIN_SANITIZE)
            target_compile_options(${target} PRIVATE -O0)
        endif()
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESSELIN_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
        set_property(DIRECTORY APPEND PROPERTY TESSELIN_TEST_PROGRAMS ${target})
    endforeach()
endfunction()

# tesselin_test_programs(<variable>): the test programs that tesselin_tests made in the
# calling folder, for settings that all of them need.
function(tesselin_test_programs variable)
    get_property(programs DIRECTORY PROPERTY TESSELIN_TEST_PROGRAMS)
    set(${variable} ${programs} PARENT_SCOPE)
endfunction()

# tesselin_benchmarks(LIBS <targets>...): one program per *_bench.cpp file in bench/.
function(tesselin_benchmarks)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
    foreach(src IN LISTS bench_sources)
        get_filename_component(base ${src} NAME_WE)
        add_executable(${base} ${src})
        target_include_directories(${base} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
        target_link_libraries(${base} PRIVATE ${ARG_LIBS} benchmark::benchmark)
        # Measured with the program's allocator and its settings.
        if(TARGET mimalloc)
            target_link_libraries(${base} PRIVATE mimalloc)
            target_sources(${base} PRIVATE ${CMAKE_SOURCE_DIR}/app/main/HeapPages.cpp)
        endif()
        target_compile_definitions(${base} PRIVATE ${TESSELIN_TEST_DEFINITIONS})
        target_compile_options(${base} PRIVATE ${TESSELIN_WARNINGS})
    endforeach()
endfunction()
