# Installation and the Debian package.
#
# `cmake --install` puts the program and nsrtool in one folder, ${BRENNIX_INSTALL_DIR} under
# the prefix (lib/brennix), the commands brennix and nsrtool on the PATH as links into it, the
# movie in ${BRENNIX_DATA_INSTALL_DIR}, the information file n_info.xml in
# ${BRENNIX_CONFIG_INSTALL_DIR} (the package's one conffile), the manual pages, the desktop
# entry, the AppStream metainfo, the icons, the MIME type of the data files (*.nsr), the bash
# completion of nsrtool, and the Debian copyright and changelog. The installed program finds the
# movie and n_info.xml there; run from a build tree, beside itself (app/AppGlobals.h).
#
# For the package: configure with -DCMAKE_INSTALL_PREFIX=/usr and the maintainer
# (BRENNIX_PACKAGE_CONTACT), build, then `cpack -G DEB` in the build folder. The package build
# takes its hardening flags from dpkg-buildflags.
#
# The program, nsrtool and the movie are installed by the folders that build them.

set(brennix_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(brennix_generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${brennix_generated}/bin)

install(FILES ${BRENNIX_STAGE_DIR}/n_info.xml DESTINATION ${BRENNIX_CONFIG_INSTALL_DIR})

# The commands on the PATH: links into the program's folder, relative when both lie under the
# prefix so the tree can be moved as a whole.
function(brennix_install_command name)
    if(IS_ABSOLUTE "${BRENNIX_INSTALL_DIR}")
        set(target "${BRENNIX_INSTALL_DIR}/${name}")
    elseif(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
        set(target "${CMAKE_INSTALL_PREFIX}/${BRENNIX_INSTALL_DIR}/${name}")
    else()
        file(RELATIVE_PATH target "/${CMAKE_INSTALL_BINDIR}" "/${BRENNIX_INSTALL_DIR}/${name}")
    endif()
    file(CREATE_LINK "${target}" ${brennix_generated}/bin/${name} SYMBOLIC)
    install(FILES ${brennix_generated}/bin/${name} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

brennix_install_command(nsrtool)

# gzip -9n: no name and no time stamp, so the package is reproducible.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
function(brennix_gzip input output)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${GZIP_EXECUTABLE} -9nc ${input} > ${output}
        DEPENDS ${input}
        VERBATIM)
endfunction()

# Manual pages, from their scdoc sources.
find_program(SCDOC_EXECUTABLE scdoc REQUIRED)
set(brennix_docs)
foreach(page brennix nsrtool)
    set(src ${brennix_packaging_dir}/${page}.1.scd)
    set(roff ${brennix_generated}/${page}.1)
    add_custom_command(
        OUTPUT ${roff}
        COMMAND ${SCDOC_EXECUTABLE} < ${src} > ${roff}
        DEPENDS ${src}
        COMMENT "Manual page ${page}(1)"
        VERBATIM)
    brennix_gzip(${roff} ${roff}.gz)
    list(APPEND brennix_docs ${roff}.gz)
    install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The Debian version: the program's, then the package's own revision.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The maintainer is the packager's to name, as Debian's tools take it: from DEBFULLNAME and
# DEBEMAIL when those are set at the first configure.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(brennix_contact "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    string(STRIP "${brennix_contact}" brennix_contact)
else()
    set(brennix_contact "")
endif()
set(BRENNIX_PACKAGE_CONTACT "${brennix_contact}" CACHE STRING
    "Maintainer named in the package, 'Name <address>' (default: $DEBFULLNAME <$DEBEMAIL>)")
# With a package revision the package is not native: its changelog is changelog.Debian.
configure_file(${brennix_packaging_dir}/changelog.in ${brennix_generated}/changelog.Debian @ONLY)
brennix_gzip(${brennix_generated}/changelog.Debian ${brennix_generated}/changelog.Debian.gz)
list(APPEND brennix_docs ${brennix_generated}/changelog.Debian.gz)
add_custom_target(brennix_docs ALL DEPENDS ${brennix_docs})
install(FILES ${brennix_generated}/changelog.Debian.gz ${brennix_packaging_dir}/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brennix)
# lintian's overrides, each with its reason.
install(FILES ${brennix_packaging_dir}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME brennix)

install(FILES ${brennix_packaging_dir}/nsrtool.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME nsrtool)

# AppStream: the homepage and the screenshot live on the maker's web site, when there is one.
set(BRENNIX_WEBSITE_URL "" CACHE STRING
    "Maker's page of the program (ends with '/'); the metainfo names its screenshots under it")
set(BRENNIX_METAINFO_ID jp.tarvos_n.brennix)
if(BRENNIX_WEBSITE_URL)
    set(BRENNIX_METAINFO_WEB
        "  <url type=\"homepage\">${BRENNIX_WEBSITE_URL}</url>
  <screenshots>
    <screenshot type=\"default\">
      <caption>The main window with the selection screens</caption>
      <caption xml:lang=\"ja\">選定画面を表示したメインウィンドウ</caption>
      <image>${BRENNIX_WEBSITE_URL}screenshots/main-window.png</image>
    </screenshot>
  </screenshots>")
else()
    set(BRENNIX_METAINFO_WEB "")
endif()
set(brennix_metainfo ${brennix_generated}/${BRENNIX_METAINFO_ID}.metainfo.xml)
configure_file(${brennix_packaging_dir}/brennix.metainfo.xml.in ${brennix_metainfo} @ONLY)

if(TARGET brennix)
    brennix_install_command(brennix)
    install(FILES ${brennix_packaging_dir}/brennix.desktop
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(FILES ${brennix_metainfo} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
    install(FILES ${brennix_packaging_dir}/brennix-mime.xml
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages RENAME brennix.xml)
    foreach(size 16 32 48 128 256)
        install(FILES ${PROJECT_BINARY_DIR}/res/pictures/app_${size}.png
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
                RENAME brennix.png)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/res/pictures/app.svg
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps RENAME brennix.svg)
endif()

# As dh_strip does: the compilers' notes (.comment) are of no use in the installed programs.
# Runs after the programs are installed (their folders' rules come first).
if(CMAKE_OBJCOPY)
    install(CODE "
        foreach(name brennix nsrtool)
            set(exe \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRENNIX_INSTALL_DIR}/\${name}\")
            if(EXISTS \"\${exe}\")
                execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${exe}\")
            endif()
        endforeach()")
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brennix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# One string: a CMake list would be joined with ';'. CPack puts the summary line before it.
set(CPACK_PACKAGE_DESCRIPTION
    "With this program customers put together a configuration from the TARVOS-N
product series as a reference model, and save and open their selections as
enciphered data files (*.nsr). The command nsrtool reads, writes and checks
those files without the window.")
set(CPACK_PACKAGE_CONTACT "${BRENNIX_PACKAGE_CONTACT}")
# cpack refuses to make a package without a maintainer (the check runs when it does).
set(CPACK_PROJECT_CONFIG_FILE ${brennix_packaging_dir}/CPackProject.cmake)
# Debian keeps n_info.xml (the update addresses) as configuration: a maker's or an
# administrator's change survives upgrades.
file(WRITE ${brennix_generated}/conffiles "${BRENNIX_FULL_CONFIG_DIR}/n_info.xml\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${brennix_generated}/conffiles)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders the package shares with the system keep the system's permissions.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
    # The libraries the executables link, as the system's packages name them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libwxgtk3.2-1, libwxgtk-webview3.2-1, libnettle8, libpugixml1v5, libcurl4")
endif()
# The download pages open in the browser through xdg-open; the Japanese texts (the language
# button among them) need a font with Japanese characters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk | fonts-ipafont-gothic")
include(CPack)
