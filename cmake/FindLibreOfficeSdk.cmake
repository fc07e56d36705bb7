# Finds LibreOffice's UNO SDK (Debian: libreoffice-dev) and generates the C++
# headers of the office API from its type libraries at build time.
#
# Result: LibreOfficeSdk_FOUND, LIBREOFFICE_PROGRAM_DIR (the office's program
# folder) and the imported target LibreOffice::UNO (UNO runtime libraries,
# SDK and generated headers as system headers, generation as a dependency).

set(LIBREOFFICE_SDK_DIR "/usr/lib/libreoffice/sdk" CACHE PATH "LibreOffice SDK folder")
find_program(LIBREOFFICE_CPPUMAKER cppumaker PATHS "${LIBREOFFICE_SDK_DIR}/bin" NO_DEFAULT_PATH)
find_path(LIBREOFFICE_SDK_INCLUDE_DIR cppuhelper/bootstrap.hxx
          PATHS "${LIBREOFFICE_SDK_DIR}/include" NO_DEFAULT_PATH)
cmake_path(GET LIBREOFFICE_SDK_DIR PARENT_PATH office_dir)
set(LIBREOFFICE_PROGRAM_DIR "${office_dir}/program")
find_file(LIBREOFFICE_URE_TYPES types.rdb PATHS "${LIBREOFFICE_PROGRAM_DIR}" NO_DEFAULT_PATH)
find_file(LIBREOFFICE_OFFAPI_TYPES offapi.rdb PATHS "${LIBREOFFICE_PROGRAM_DIR}/types"
          NO_DEFAULT_PATH)
set(uno_libraries)
foreach(lib uno_cppu uno_cppuhelpergcc3 uno_sal uno_salhelpergcc3)
    find_library(LIBREOFFICE_${lib} ${lib} PATHS "${LIBREOFFICE_SDK_DIR}/lib" NO_DEFAULT_PATH)
    list(APPEND uno_libraries LIBREOFFICE_${lib})
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibreOfficeSdk REQUIRED_VARS LIBREOFFICE_CPPUMAKER
    LIBREOFFICE_SDK_INCLUDE_DIR LIBREOFFICE_URE_TYPES LIBREOFFICE_OFFAPI_TYPES ${uno_libraries})

if(LibreOfficeSdk_FOUND AND NOT TARGET LibreOffice::UNO)
    set(generated "${CMAKE_BINARY_DIR}/uno-include")
    set(stamp "${generated}/com/sun/star/frame/Desktop.hpp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${generated}"
        COMMAND "${LIBREOFFICE_CPPUMAKER}" -Gc "-O${generated}" "${LIBREOFFICE_URE_TYPES}"
                "${LIBREOFFICE_OFFAPI_TYPES}"
        DEPENDS "${LIBREOFFICE_URE_TYPES}" "${LIBREOFFICE_OFFAPI_TYPES}"
        COMMENT "Generating the UNO headers of the office API")
    add_custom_target(libreoffice_uno_headers DEPENDS "${stamp}")
    file(MAKE_DIRECTORY "${generated}")

    add_library(LibreOffice::UNO INTERFACE IMPORTED)
    set(libs)
    foreach(lib IN LISTS uno_libraries)
        list(APPEND libs "${${lib}}")
    endforeach()
    # Imported include folders are system headers: their warnings stay out.
    set_target_properties(LibreOffice::UNO PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${LIBREOFFICE_SDK_INCLUDE_DIR};${generated}"
        INTERFACE_COMPILE_DEFINITIONS "LINUX;UNX;CPPU_ENV=gcc3"
        INTERFACE_LINK_LIBRARIES "${libs}"
        # The runtime libraries find their private companions in the office's
        # program folder.
        INTERFACE_LINK_OPTIONS "LINKER:-rpath,${LIBREOFFICE_PROGRAM_DIR}")
endif()
