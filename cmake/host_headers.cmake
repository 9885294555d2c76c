# In a cross build, the host's header-only libraries are reached through a folder of their own in
# the build tree: adding the host's /usr/include itself would put its C library before MinGW's.
# Each target is defined before find_package runs, so the package's own config file, finding its
# target there, leaves it alone.
function(vantel_host_header_library target folder)
    set(mirror ${CMAKE_BINARY_DIR}/host-include)
    file(MAKE_DIRECTORY ${mirror})
    if(NOT EXISTS ${mirror}/${folder} AND EXISTS /usr/include/${folder})
        file(CREATE_LINK /usr/include/${folder} ${mirror}/${folder} SYMBOLIC)
    endif()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${mirror})
endfunction()

vantel_host_header_library(CLI11::CLI11 CLI)
vantel_host_header_library(nlohmann_json::nlohmann_json nlohmann)
