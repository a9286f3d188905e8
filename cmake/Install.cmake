# Install rules and the Debian package. `cmake --install` lays the program out as a desktop
# program: bin/qinghe, its desktop entry, icons in the hicolor theme, AppStream metainfo and the
# licence. An installed copy keeps its lists per user (see src/app/files_directory.h).
include(GNUInstallDirs)

set(QINGHE_APP_ID "io.github.qinghe.Qinghe")
set(QINGHE_HOMEPAGE "https://github.com/qinghe/qinghe" CACHE STRING
  "Project home page, named in the AppStream metainfo and the package")
set(QINGHE_MAINTAINER "Qinghe developers <qinghe@users.noreply.github.com>" CACHE STRING
  "Maintainer named in the Debian package")

install(TARGETS qinghe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/resources/${QINGHE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 16 32 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/qinghe-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${QINGHE_APP_ID}.png)
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/resources/${QINGHE_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${QINGHE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${QINGHE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian looks for the licence as share/doc/<package>/copyright.
set(QINGHE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qinghe)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${QINGHE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${QINGHE_DOC_DIR} RENAME copyright)

# Debian also wants a changelog and a manual page, both compressed without a name or a time.
# Both carry the release date of the version, in the form each wants. Compressing is a build
# step that depends on the configured page, so an edited page installs fresh.
execute_process(COMMAND date -u -R -d "${QINGHE_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE QINGHE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(compressed_docs "")
foreach(file changelog.Debian qinghe.1)
  configure_file(${PROJECT_SOURCE_DIR}/resources/${file}.in ${PROJECT_BINARY_DIR}/${file} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/${file} > ${PROJECT_BINARY_DIR}/${file}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND compressed_docs ${PROJECT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(qinghe_compressed_docs ALL DEPENDS ${compressed_docs})
# Building just the program (`--target qinghe`, as scripts/package does) must leave it installable.
add_dependencies(qinghe qinghe_compressed_docs)
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${QINGHE_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/qinghe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package ---------------------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qinghe")
set(CPACK_PACKAGE_VENDOR "The Qinghe developers")
set(CPACK_PACKAGE_CONTACT "${QINGHE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live valuation estimates of funds and prices of stocks")
set(CPACK_PACKAGE_DESCRIPTION
  "Qinghe is a small desktop tool for a private investor in mainland China.\n\
It keeps two watch lists, one of mutual funds and one of stocks, each entry\n\
identified by its six-digit code. Every fund shows two real-time valuation\n\
estimates published by two fund web sites; every stock shows its current\n\
price and change. The lists refresh every 30 seconds and are kept per user\n\
in ~/.local/share/qinghe.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "qinghe")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QINGHE_HOMEPAGE}")
# Libraries from the binary itself; libcurl, which the binary loads at its first request and so
# does not name (libcurl.so.4 is Debian's libcurl4; 7.85 brought the protocol options it sets); a
# CJK font, without which every Chinese text is an empty box; Qt's own Chinese texts (message-box
# buttons, the edit boxes' menu); xdg-utils, which opens the program's links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libcurl4 (>= 7.85.0), fonts-wqy-microhei, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)
