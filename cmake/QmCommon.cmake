find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Boost's compiled parts are linked in: as shared libraries they were three more to load and relocate
# at every start, ahead of the libraries the program spends its time in.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.74 REQUIRED COMPONENTS thread filesystem system chrono)

add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
# A program records only the shared libraries it calls into: each one more is loaded (and relocated)
# at every start.
add_link_options(LINKER:--as-needed)
add_compile_definitions(BOOST_FILESYSTEM_NO_DEPRECATED BOOST_BIND_GLOBAL_PLACEHOLDERS)

if(QM_SANITIZE)
    add_compile_options(-fsanitize=${QM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # Sanitizer instrumentation makes GCC report false "maybe uninitialized" warnings (for example in
    # Boost headers); builds without sanitizers still report them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    add_link_options(-fsanitize=${QM_SANITIZE})
endif()
# Sanitizer builds exist to run the tests: light optimisation with line tables compiles several times
# faster than -O2 -g and still gives sanitizer reports with file and line.
set(CMAKE_C_FLAGS_SANITIZE "-Og -g1 -DNDEBUG" CACHE STRING "C flags of the Sanitize build type")
set(CMAKE_CXX_FLAGS_SANITIZE "-Og -g1 -DNDEBUG" CACHE STRING "C++ flags of the Sanitize build type")
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    if(QM_SANITIZE)
        set(CMAKE_BUILD_TYPE Sanitize CACHE STRING "" FORCE)
    else()
        set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
    endif()
endif()

# One static library per source folder; its sources are the folder's *.cpp files.
function(qm_folder_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()
