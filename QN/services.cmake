# The kit's services: logging, the service hosts, text and collection
# helpers and the result-code messages.
add_library(qn_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qnzv_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QNResultMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QNServiceHosts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QNTextUtil.cpp)
target_include_directories(qn_services PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qn_services PUBLIC host_foundation_env)
