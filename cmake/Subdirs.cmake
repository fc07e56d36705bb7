# Adds every direct child folder of the current source folder that has a
# CMakeLists.txt, so new areas join the build without touching this file.
function(velquin_add_child_dirs)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            cmake_path(GET child FILENAME name)
            if(NOT name IN_LIST ARGN)
                add_subdirectory("${child}")
            endif()
        endif()
    endforeach()
endfunction()

# velquin_library(name dir...): a static library of all .cpp files in the folders.
function(velquin_library name)
    set(sources)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        # A layer that has no code yet still links.
        set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(WRITE "${empty}" "")
        list(APPEND sources "${empty}")
    endif()
    add_library(${name} STATIC ${sources})
endfunction()

# velquin_test(name LIBS lib... LABELS label... [FIXTURES fixture...]
#              [RESOURCE_LOCK resource...] [ENVIRONMENT VAR=value]): one GoogleTest
# executable from all .cpp files of the current folder (or the SOURCES given),
# its cases registered with CTest. Cases that hold the same resource lock never
# run at the same time; ENVIRONMENT sets one variable for every case. LABELS
# say what the cases need, for picking a part of the suite: unit (nothing
# outside the process but small fakes: the fast loop), readback (the formats'
# real readers), e2e (whole programs as a user starts them, servers on
# loopback), gui (Qt's windows), office
# (LibreOffice), system (the machine's systemd tools).
function(velquin_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS;FIXTURES;SOURCES;RESOURCE_LOCK;ENVIRONMENT"
        ${ARGN})
    if(T_SOURCES)
        set(sources ${T_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        VELQUIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VELQUIN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    # Leaks inside third-party runtimes are not the tests' (see tests/lsan.supp).
    set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
        ${T_ENVIRONMENT})
    if(NOT T_LABELS)
        message(FATAL_ERROR "velquin_test(${name}): LABELS missing")
    endif()
    # gtest_discover_tests takes one value per property: the environment
    # variables joined by escaped separators, and the labels by separators
    # escaped for each of the lists they pass through before the cases get
    # them.
    string(REPLACE ";" "\\;" environment "${environment}")
    string(REPLACE ";" "\\\\\\\\\\\\\\\\;" labels "${T_LABELS}")
    set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}" LABELS "${labels}")
    if(T_FIXTURES)
        list(APPEND props FIXTURES_REQUIRED "${T_FIXTURES}")
    endif()
    if(T_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        PROPERTIES ${props})
endfunction()
