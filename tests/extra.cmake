# Test binaries that drive the maker's-server simulator in-process.
foreach(t link_tests app_tests firmware_tests)
  if(TARGET ${t} AND TARGET server_sim)
    target_link_libraries(${t} PRIVATE server_sim)
  endif()
endforeach()
