# The bundle's large resources, made by the build into ${CMAKE_BINARY_DIR}/bundle (where
# platform::Bundle looks after resources/): the launch picture and the first-run guide's pages,
# drawn by a script, and the first-launch videos, encoded with FFmpeg's libraries by the
# make-sample-media tool (its leak report is off: a build step, not a test). Target: bundle_media.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(DASHCAM_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(_pictures_script "${CMAKE_SOURCE_DIR}/resources/images/make_launch_pictures.py")
set(_pictures "${DASHCAM_BUNDLE_DIR}/images/Launch@2x.png")
foreach(lang "" "_ko" "_en")
  foreach(page 1 2 3 4)
    list(APPEND _pictures "${DASHCAM_BUNDLE_DIR}/images/userguide${lang}${page}@2x.png")
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${_pictures}
  COMMAND Python3::Interpreter "${_pictures_script}" "${DASHCAM_BUNDLE_DIR}"
  DEPENDS "${_pictures_script}" "${CMAKE_SOURCE_DIR}/resources/images/make_icons.py"
  COMMENT "Drawing the launch and guide pictures"
  VERBATIM)
set(_bundle_outputs ${_pictures})

# The first-launch video, portrait: one for 480-point-high screens, one for the others.
set(_videos "${DASHCAM_BUNDLE_DIR}/media/headerVideo.mp4" "${DASHCAM_BUNDLE_DIR}/media/headerVideo4Size.mp4")
add_custom_command(
  OUTPUT ${_videos}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${DASHCAM_BUNDLE_DIR}/media"
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:make-sample-media>
          "${DASHCAM_BUNDLE_DIR}/media/headerVideo.mp4"
          --width 360 --height 640 --fps 25 --seconds 3 --no-audio
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:make-sample-media>
          "${DASHCAM_BUNDLE_DIR}/media/headerVideo4Size.mp4"
          --width 320 --height 480 --fps 25 --seconds 3 --no-audio
  DEPENDS make-sample-media
  COMMENT "Encoding the first-launch videos"
  VERBATIM)
list(APPEND _bundle_outputs ${_videos})
add_custom_target(bundle_media ALL DEPENDS ${_bundle_outputs})
add_dependencies(dashcam bundle_media)
