# The inference runtime (ONNX Runtime, C API) for the core. scripts/setup.d/onnxruntime.sh puts
# the pinned library and headers into third_party/onnxruntime/; a fresh worktree gets them here at
# configure time so the build never depends on a hand step. Executables find the library through
# the build tree's rpath, never through LD_LIBRARY_PATH.
set(QR_ORT_DIR ${CMAKE_SOURCE_DIR}/third_party/onnxruntime)
if(NOT EXISTS ${QR_ORT_DIR}/lib/libonnxruntime.so.1 OR NOT EXISTS ${QR_ORT_DIR}/include/onnxruntime_c_api.h)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/setup.d/onnxruntime.sh RESULT_VARIABLE qr_ort_rc)
  if(NOT qr_ort_rc EQUAL 0)
    message(FATAL_ERROR "ONNX Runtime is missing and scripts/setup.d/onnxruntime.sh failed")
  endif()
endif()

add_library(qr_onnxruntime SHARED IMPORTED)
set_target_properties(qr_onnxruntime PROPERTIES
  IMPORTED_LOCATION ${QR_ORT_DIR}/lib/libonnxruntime.so.1
  IMPORTED_SONAME libonnxruntime.so.1)
# SYSTEM: the vendored header is not ours to keep warning-free.
target_include_directories(qr_onnxruntime SYSTEM INTERFACE ${QR_ORT_DIR}/include)

function(qr_core_extras target)
  target_link_libraries(${target} PUBLIC qr_onnxruntime)
endfunction()
