# The Debian package of the application, which is also what a signed update installs:
# `cpack -G DEB` in a release build tree (scripts/package does it all). The inference runtime
# travels inside the package in a private library folder, found through the executable's rpath;
# every other dependency is read off the binaries by dpkg-shlibdeps.
install(FILES ${QR_ORT_DIR}/lib/libonnxruntime.so.1
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvane-redaction)
set_target_properties(qiyan-redaction PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/orvane-redaction")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orvane-redaction")
set(CPACK_PACKAGE_VERSION "0.3.0")
set(CPACK_PACKAGE_CONTACT "栖砚文档脱敏专家 <noreply@orvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "栖砚文档脱敏专家 - 本地离线文档脱敏与无损还原")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QR_ORT_DIR}/lib)
# Reading PDFs runs pdftotext; installing an update asks for rights through pkexec.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "poppler-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
include(CPack)
