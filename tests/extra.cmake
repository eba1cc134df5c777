# Test binaries that drive the maker's-server simulator in-process.
foreach(t link_tests app_tests firmware_tests)
  if(TARGET ${t} AND TARGET server_sim)
    target_link_libraries(${t} PRIVATE server_sim)
  endif()
endforeach()
# The base screens with the real camera link, the album, firmware and settings screens, and the
# camera simulator's event socket.
if(TARGET album AND TARGET settings AND TARGET firmware AND TARGET camera_sim)
  dashcam_test_binary(screens_e2e DEPS album settings firmware app link camera_sim)
endif()
# The app shell's tests show the bundle's generated pictures and play its first-launch video.
if(TARGET app_tests AND TARGET bundle_media)
  add_dependencies(app_tests bundle_media)
endif()
# The live view end to end: the camera simulator with its RTSP stream, the real render view.
if(TARGET album AND TARGET settings AND TARGET firmware AND TARGET camera_sim AND TARGET rtsp_sim)
  dashcam_test_binary(live_e2e DEPS album settings firmware app link camera_sim rtsp_sim)
endif()
