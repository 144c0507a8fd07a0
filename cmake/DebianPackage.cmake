# The Debian package that scripts/package makes with CPack: barrelo_<version>-1_<arch>.deb, its
# dependencies found by dpkg-shlibdeps, its binary stripped and the debug information kept apart
# in a -dbgsym package (which CPack makes only from a binary that it strips itself).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME barrelo)
set(CPACK_PACKAGE_VENDOR "The Barrelo developers")
set(CPACK_PACKAGE_CONTACT "The Barrelo developers <devel@barrelo.es>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://barrelo.es/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# CPack starts each line after the first with the space that the control file asks for.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "delete the unused files of an audio project's folder
Barrelo searches the folder of an audio project for its audio files and
their companion files, keeps every file that the audio program holds open,
lists them, and deletes the rest for good. It can first copy the whole
folder to a backup beside it, after checking that the copy fits on the disk.
.
Its windows speak Spanish.")
include(CPack)
