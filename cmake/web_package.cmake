# In the web preset, `cmake --build --preset web --target package` makes vantel-web-<version>.zip:
# the page's install rules (app/web), whose contents go as they are into the folder a static host
# serves. CPack's ZIP generator packs with CMake's own libarchive: no zip program is needed.
set(CPACK_PACKAGE_NAME vantel-web)
set(CPACK_PACKAGE_VENDOR "Vantel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "The Vantel page: installs firmware into K Series devices from a browser with Web Serial")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vantel-web-${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
