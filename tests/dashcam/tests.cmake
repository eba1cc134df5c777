# The dashcam executable end to end: its command line, and against the camera and server
# simulators the bundled demo script headless, the desktop window under Xvfb, and exits from busy
# states (a toast, an alert, a download, the live picture, a playing file). Included from
# tests/extra.cmake.
foreach(mode cli demo window exit)
  add_test(NAME dashcam_${mode}
           COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/dashcam/run_dashcam_test.sh" ${mode} "${CMAKE_BINARY_DIR}"
                   "${CMAKE_SOURCE_DIR}")
  set_tests_properties(dashcam_${mode} PROPERTIES ENVIRONMENT "${DASHCAM_TEST_ENV}" TIMEOUT 280 SKIP_RETURN_CODE 77)
endforeach()
# The exit runs repeat a handful of scripts that each go through the first launch.
set_tests_properties(dashcam_exit PROPERTIES TIMEOUT 900)
