# Shared helpers for the project's folders.

# dashcam_library(NAME <name> [DEPS ...] [EXCLUDE <file>...]): one static library per folder, made
# of every .cpp directly in the folder (and in its listed subfolders) but the excluded ones.
function(dashcam_library)
  cmake_parse_arguments(L "" "NAME" "DEPS;SUBDIRS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(file ${L_EXCLUDE})
    list(REMOVE_ITEM srcs "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
  foreach(sub ${L_SUBDIRS})
    file(GLOB more CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp")
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "${L_NAME}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${L_NAME} STATIC ${srcs})
  target_include_directories(${L_NAME} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_options(${L_NAME} PRIVATE -Wall -Wextra)
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()
