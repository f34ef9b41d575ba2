# Exported package: find_package(Orvex CONFIG) works from the build tree and after install.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(header ${ORVEX_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES Source/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Orvex/${dir})
endforeach()
install(DIRECTORY PluginSDK/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Orvex/PluginSDK FILES_MATCHING PATTERN "*.h")
install(TARGETS orvex EXPORT OrvexTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT OrvexTargets NAMESPACE Orvex:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)
export(EXPORT OrvexTargets NAMESPACE Orvex:: FILE ${PROJECT_BINARY_DIR}/OrvexTargets.cmake)

configure_package_config_file(cmake/OrvexConfig.cmake.in ${PROJECT_BINARY_DIR}/OrvexConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvexConfigVersion.cmake COMPATIBILITY SameMinorVersion)
configure_file(cmake/Dependencies.cmake ${PROJECT_BINARY_DIR}/OrvexDependencies.cmake COPYONLY)
install(FILES ${PROJECT_BINARY_DIR}/OrvexConfig.cmake ${PROJECT_BINARY_DIR}/OrvexConfigVersion.cmake
  ${PROJECT_BINARY_DIR}/OrvexDependencies.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)
