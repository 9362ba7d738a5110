# The window shell: the executable qiyan-redaction (GTK 3 + WebKitGTK 4.1) with the front end
# embedded, and the command-line harness that runs page commands without a window.

set(QR_UPDATE_ENDPOINT "" CACHE STRING "HTTPS address of the release manifest (…/latest.json)")
set(QR_UPDATE_PUBKEY "" CACHE STRING "Base64 minisign public key that signs update packages")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/app/app_config.cc APPEND PROPERTY COMPILE_DEFINITIONS
  "QR_UPDATE_ENDPOINT=\"${QR_UPDATE_ENDPOINT}\"" "QR_UPDATE_PUBKEY=\"${QR_UPDATE_PUBKEY}\"")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/install_step/main.cc APPEND PROPERTY
  COMPILE_DEFINITIONS "QR_UPDATE_PUBKEY=\"${QR_UPDATE_PUBKEY}\"")

pkg_check_modules(SHELL_GUI REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 keybinder-3.0 libbrotlidec)
find_program(QR_NODE node REQUIRED)
find_program(QR_NPM npm)

# The page: the built front end when the repository has one, else a small stand-in page.
set(QR_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
if(EXISTS ${QR_UI_DIR}/package.json)
  file(GLOB_RECURSE QR_UI_SOURCES CONFIGURE_DEPENDS
    ${QR_UI_DIR}/src/* ${QR_UI_DIR}/public/* ${QR_UI_DIR}/index.html ${QR_UI_DIR}/vite.config.*
    ${QR_UI_DIR}/tsconfig*.json ${QR_UI_DIR}/package.json ${QR_UI_DIR}/package-lock.json)
  set(QR_PAGE_DIR ${QR_UI_DIR}/dist)
  set(QR_PAGE_STAMP ${CMAKE_BINARY_DIR}/ui-build.stamp)
  add_custom_command(OUTPUT ${QR_PAGE_STAMP}
    COMMAND ${QR_NPM} --prefix ${QR_UI_DIR} ci --no-audit --no-fund
    COMMAND ${QR_NPM} --prefix ${QR_UI_DIR} run build
    COMMAND ${CMAKE_COMMAND} -E touch ${QR_PAGE_STAMP}
    DEPENDS ${QR_UI_SOURCES}
    COMMENT "Building the front end"
    VERBATIM)
  set(QR_PAGE_DEPENDS ${QR_PAGE_STAMP})
else()
  set(QR_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/shell/fallback_page)
  file(GLOB_RECURSE QR_PAGE_DEPENDS CONFIGURE_DEPENDS ${QR_PAGE_DIR}/*)
endif()

# The application icon by pixel size; the 32 px one also serves the tray.
set(QR_ICON_32 ${CMAKE_SOURCE_DIR}/icons/32x32.png)
set(QR_ICON_128 ${CMAKE_SOURCE_DIR}/icons/128x128.png)
set(QR_ICON_256 ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png)

set(QR_ASSETS_CC ${CMAKE_BINARY_DIR}/generated/embedded_assets.cc)
add_custom_command(OUTPUT ${QR_ASSETS_CC}
  COMMAND ${QR_NODE} ${CMAKE_SOURCE_DIR}/src/shell/embed_assets.mjs ${QR_PAGE_DIR} ${QR_ASSETS_CC}
          ${QR_ICON_32} ${QR_ICON_128} ${QR_ICON_256}
  DEPENDS ${QR_PAGE_DEPENDS} ${CMAKE_SOURCE_DIR}/src/shell/embed_assets.mjs
          ${QR_ICON_32} ${QR_ICON_128} ${QR_ICON_256}
  COMMENT "Embedding the front end"
  VERBATIM)

# The embedded page is data both windows below share: compiled once.
add_library(qr_embedded_assets OBJECT ${QR_ASSETS_CC})
target_link_libraries(qr_embedded_assets PRIVATE qr_core)  # its include paths

file(GLOB QR_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cc)
add_executable(qiyan-redaction ${QR_SHELL_SOURCES} $<TARGET_OBJECTS:qr_embedded_assets>)
target_link_libraries(qiyan-redaction PRIVATE qr_core PkgConfig::SHELL_GUI)
qr_use_fast_allocator(qiyan-redaction)

# The extension WebKit loads into the process that runs the page (src/shell/webkit_heap.h), in the
# folder beside the program where the window looks for it. It takes nothing of the core and keeps
# WebKit's own allocator: it is a library inside WebKit's process.
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(qiyan-web-process MODULE ${CMAKE_SOURCE_DIR}/src/shell/web_process/extension.cc
  ${CMAKE_SOURCE_DIR}/src/shell/webkit_heap.cc)
target_include_directories(qiyan-web-process PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qiyan-web-process PRIVATE PkgConfig::WEB_EXTENSION ${CMAKE_DL_LIBS})
set_target_properties(qiyan-web-process PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process CXX_VISIBILITY_PRESET hidden)
add_dependencies(qiyan-redaction qiyan-web-process)

# The same window with the hooks that let a WebDriver session control it, for the
# real-application lane (scripts/lanes/shell.sh) only: built on demand over this configuration's
# core, with only the shell's own files compiled a second time, and never installed, so the
# shipped program never carries the hooks.
add_executable(qiyan-redaction-test-hooks EXCLUDE_FROM_ALL ${QR_SHELL_SOURCES}
  $<TARGET_OBJECTS:qr_embedded_assets>)
target_link_libraries(qiyan-redaction-test-hooks PRIVATE qr_core PkgConfig::SHELL_GUI)
target_compile_definitions(qiyan-redaction-test-hooks PRIVATE QR_TEST_HOOKS)
qr_use_fast_allocator(qiyan-redaction-test-hooks)
add_dependencies(qiyan-redaction-test-hooks qiyan-web-process)

# The root-run step of an update installation, which pkexec starts: it checks the package against
# the release key built into it and installs only the copy it checked (src/updater/install_step.h).
# Linked as needed, so it carries only what it uses (no inference runtime, no document readers).
add_executable(orvane-redaction-install-update ${CMAKE_SOURCE_DIR}/src/install_step/main.cc)
target_link_libraries(orvane-redaction-install-update PRIVATE qr_core)
target_link_options(orvane-redaction-install-update PRIVATE -Wl,--as-needed)
set_target_properties(orvane-redaction-install-update PROPERTIES OUTPUT_NAME install-update
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/libexec/orvane-redaction)

add_executable(command_harness ${CMAKE_SOURCE_DIR}/tools/command_harness.cc)
target_link_libraries(command_harness PRIVATE qr_core)
qr_use_fast_allocator(command_harness)

# The installed application: `cmake --install <build> --prefix <prefix>` (or DESTDIR= for a
# package's staging tree) lays out the executable, the desktop entry and the icon theme files.
# ONNX Runtime and the executable's run path to it: cmake/package.cmake.
include(GNUInstallDirs)
install(TARGETS qiyan-redaction RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the window looks for its web process extension (web_process_extension_dir).
install(TARGETS qiyan-web-process
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvane-redaction/web-process)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/shell/web_view.cc APPEND PROPERTY
  COMPILE_DEFINITIONS "QR_INSTALL_LIBDIR=\"${CMAKE_INSTALL_LIBDIR}\"")
# Where the application looks for it (kInstallStepFromBinDir, relative to bin/).
install(TARGETS orvane-redaction-install-update
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvane-redaction)
install(FILES ${CMAKE_SOURCE_DIR}/src/shell/desktop/com.orvane.redaction.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 128 256)
  install(FILES ${QR_ICON_${size}}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME com.orvane.redaction.png)
endforeach()
add_test(NAME ShellInstall.TreeHoldsEntryAndIcons
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/shell/install_tree_test.sh ${CMAKE_BINARY_DIR})

include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
