# Test binaries that drive the maker's-server simulator in-process.
foreach(t link_tests app_tests firmware_tests)
  if(TARGET ${t} AND TARGET server_sim)
    target_link_libraries(${t} PRIVATE server_sim)
  endif()
endforeach()
# The base screens with the real camera link, the album, firmware and settings screens, and the
# camera simulator's event socket.
if(TARGET app_harness)
  dashcam_test_binary(screens_e2e DEPS app_harness)
endif()
# The app shell's tests show the bundle's generated pictures and play its first-launch video.
if(TARGET app_tests AND TARGET bundle_media)
  add_dependencies(app_tests bundle_media)
endif()
# The live view end to end: the camera simulator with its RTSP stream, the real render view.
if(TARGET app_harness AND TARGET rtsp_sim)
  dashcam_test_binary(live_e2e DEPS app_harness rtsp_sim)
endif()
# The app shell with the real tab roots of the album, settings, square and shop, started the way
# the executable starts it, against the maker's server simulator.
if(TARGET app_harness)
  dashcam_test_binary(shell_e2e DEPS app_harness)
  if(TARGET bundle_media)
    add_dependencies(shell_e2e_tests bundle_media)
  endif()
endif()
# The dashcam executable run end to end (the demo script, the window under Xvfb).
if(TARGET dashcam AND TARGET camera-sim AND TARGET server-sim)
  include("${CMAKE_CURRENT_SOURCE_DIR}/dashcam/tests.cmake")
endif()
# The desktop window's and the script runner's tests drive the hosts; the desktop window's push SDL events.
if(TARGET app_tests)
  pkg_check_modules(APP_TESTS_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(app_tests PRIVATE app_host PkgConfig::APP_TESTS_SDL2)
endif()
# The app shell's and the square's fixtures start the app through the end-to-end harness.
foreach(t app_tests square_tests)
  if(TARGET ${t} AND TARGET app_harness)
    target_link_libraries(${t} PRIVATE app_harness)
  endif()
endforeach()
# The web view's tests load pages from the server simulator through the real web engine.
if(TARGET platform_ui_tests AND TARGET server_sim)
  target_link_libraries(platform_ui_tests PRIVATE server_sim)
endif()
if(TARGET foundation_ui_tests AND TARGET server_sim)
  target_link_libraries(foundation_ui_tests PRIVATE server_sim)
endif()
# The app's web pages end to end: the real web engine against the web hosts of server-sim.
if(TARGET app_harness)
  dashcam_test_binary(web_e2e DEPS app_harness)
endif()
# The firmware screens against the camera and server simulators.
if(TARGET app_harness)
  dashcam_test_binary(firmware_e2e DEPS app_harness)
endif()
# The camera video detail against the camera simulator serving a real MP4 (made by the RTSP
# simulator's sample encoder).
if(TARGET app_harness AND TARGET rtsp_sim)
  dashcam_test_binary(video_detail_e2e DEPS app_harness rtsp_sim)
endif()
# The settings tab end to end: the app shell with its tab roots against the maker's server
# simulator (feedback upload, guide videos) and the camera simulator (the GPS test screen).
if(TARGET app_harness)
  dashcam_test_binary(settings_e2e DEPS app_harness)
  if(TARGET bundle_media)
    add_dependencies(settings_e2e_tests bundle_media)
  endif()
endif()
# The square's pages fill from the maker's-server simulator in-process.
if(TARGET square_tests AND TARGET server_sim)
  target_link_libraries(square_tests PRIVATE server_sim app)
endif()
