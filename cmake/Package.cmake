# The Debian package: `cmake --build --preset release --target package` writes
# bootcrest_<version>_<arch>.deb from the install rules, installed under /usr.

# The polkit actions name the flash tools by their absolute installed path, so the file is
# written at install time, when the prefix is final.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/res/package/bootcrest.policy.in\" policy)
  string(REPLACE \"@PROGRAM_DIR@\" \"\${CMAKE_INSTALL_PREFIX}/${BOOTCREST_INSTALL_PROGRAM_DIR}\" policy \"\${policy}\")
  set(actions \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions\")
  message(STATUS \"Installing: \${actions}/org.bootcrest.policy\")
  file(MAKE_DIRECTORY \"\${actions}\")
  file(WRITE \"\${actions}/org.bootcrest.policy\" \"\${policy}\")")
install(FILES res/package/org.bootcrest.Bootcrest.metainfo.xml
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

set(BOOTCREST_PACKAGE_MAINTAINER "Bootcrest developers" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bootcrest)
set(CPACK_PACKAGE_VENDOR Bootcrest)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "put a picture of your choice into an Award BIOS as its power-on logo")
set(CPACK_PACKAGE_DESCRIPTION
    "Bootcrest browses BMP pictures, keeps a list of candidate boot logos with each one's
compressed size and whether it fits the board's flash space, and writes the chosen picture
into the mainboard's Award BIOS as the full-screen power-on logo. The window and the
command line run the same checked steps.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
# Installed with DESTDIR and the final prefix, so that install code sees /usr as the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BOOTCREST_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps (Qt 6, libimagequant, the C++ runtime); what is
# loaded as a plugin it cannot see: the windowing plugins are needed, the extra picture
# formats and flashrom (a real chip) are wanted.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "flashrom, pkexec, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec")

include(CPack)
