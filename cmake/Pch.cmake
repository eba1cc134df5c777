# Precompiled headers: the standard headers and nlohmann::json that nearly
# every source includes are parsed once for the libraries and once for the test binaries
# (whose sources build at their own -O level), instead of again in each of some 500 sources.
# Every library reuses one header built by dashcam_pch, every test binary the one built by
# test_support: gcc takes a precompiled header only where the -O level and the macros it
# looks at match, which is why every source builds with -pthread (see the top CMakeLists).
# clang (the fuzz build) refuses a reused header whose command-line macros differ from the
# target's, so there each library builds its own.
option(DASHCAM_PCH "Precompile the common headers" ON)
if(NOT DASHCAM_PCH)
  return()
endif()

set(DASHCAM_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility>
  <vector> <nlohmann/json.hpp>)
set(DASHCAM_PCH_LIBRARIES
  platform platform_text platform_net platform_ui platform_media platform_gl platform_services
  foundation foundation_ui link media app album firmware settings square camera_sim server_sim
  rtsp_sim)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(lib ${DASHCAM_PCH_LIBRARIES})
    if(TARGET ${lib})
      target_precompile_headers(${lib} PRIVATE ${DASHCAM_PCH_HEADERS})
    endif()
  endforeach()
  return()
endif()

add_library(dashcam_pch STATIC "${CMAKE_SOURCE_DIR}/cmake/pch/PchAnchor.cpp")
target_precompile_headers(dashcam_pch PRIVATE ${DASHCAM_PCH_HEADERS})

foreach(lib ${DASHCAM_PCH_LIBRARIES})
  if(TARGET ${lib})
    target_precompile_headers(${lib} REUSE_FROM dashcam_pch)
  endif()
endforeach()

if(TARGET test_support)
  target_precompile_headers(test_support PRIVATE ${DASHCAM_PCH_HEADERS} <gtest/gtest.h>)
  get_property(test_targets DIRECTORY "${CMAKE_SOURCE_DIR}/tests" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${test_targets})
    if(t MATCHES "_tests$")
      target_precompile_headers(${t} REUSE_FROM test_support)
    endif()
  endforeach()
endif()
