# Read by cpack: a package names its maintainer (README, "Installing").
if(CPACK_GENERATOR STREQUAL "DEB" AND "${CPACK_PACKAGE_CONTACT}" STREQUAL "")
    message(FATAL_ERROR
        "No maintainer: configure with -DBRENNIX_PACKAGE_CONTACT='Name <address>' "
        "(or set DEBFULLNAME and DEBEMAIL before the first configure)")
endif()
