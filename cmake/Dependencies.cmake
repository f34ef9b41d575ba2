# Every library here comes from Debian packages (scripts/install-deps.sh).
# The same list is replayed by OrvexConfig.cmake for projects that link the static library.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# The C++ build of Lua 5.1: a script error raised inside a binding unwinds C++ frames.
pkg_check_modules(ORVEX_LUA REQUIRED IMPORTED_TARGET GLOBAL lua5.1-c++)
set(ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_LUA)
# URL reads and downloads (only Source/Platform/Http.cpp includes curl).
find_package(CURL REQUIRED)
# Header-only; public headers include only <nlohmann/json_fwd.hpp>.
find_package(nlohmann_json 3.2 REQUIRED)
list(APPEND ORVEX_PRIVATE_LIBS CURL::libcurl nlohmann_json::nlohmann_json)
# Windows, monitors, raw pointer motion, cursors and the clipboard (only Source/Platform includes X11).
pkg_check_modules(ORVEX_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xrandr xi xcursor)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_X11)
# Window canvases and the images they draw (only Source/Platform includes cairo).
pkg_check_modules(ORVEX_CAIRO REQUIRED IMPORTED_TARGET GLOBAL cairo)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_CAIRO)
# Text and icons on the window canvases: FreeType faces drawn through cairo, SVG through librsvg
# (read first by libxml2, which vets its document type).
pkg_check_modules(ORVEX_TEXT REQUIRED IMPORTED_TARGET GLOBAL cairo-ft freetype2 librsvg-2.0 libxml-2.0)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_TEXT)
# File types and their icons (shared-mime-info through GIO) and thumbnail names.
pkg_check_modules(ORVEX_GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_GIO)
# Half floats of the 16-bit float pixel formats; block compression of pixmaps.
# Imath through pkg-config: Debian's CMake package for it also declares the Python bindings'
# target, whose library (python3-imath, with numpy and Boost.Python) nothing here uses, and warns
# at every configure that the file is missing.
pkg_check_modules(ORVEX_IMATH REQUIRED IMPORTED_TARGET GLOBAL Imath)
pkg_check_modules(ORVEX_STB REQUIRED IMPORTED_TARGET GLOBAL stb)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_IMATH PkgConfig::ORVEX_STB)
# The packet network: servers, clients and peers over UDP.
pkg_check_modules(ORVEX_ENET REQUIRED IMPORTED_TARGET GLOBAL libenet)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_ENET)
# Zip archives (only Source/Platform/ZipArchive.cpp and ZipReader.cpp include minizip; ZipReader.cpp
# also zlib, for the entries it decrypts and inflates itself).
pkg_check_modules(ORVEX_MINIZIP REQUIRED IMPORTED_TARGET GLOBAL minizip)
find_package(ZLIB REQUIRED)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_MINIZIP ZLIB::ZLIB)
# The Vulkan loader (only Source/Classes/Rendering and Source/Platform/VulkanSurface.cpp include
# its headers).
find_package(Vulkan REQUIRED)
list(APPEND ORVEX_PRIVATE_LIBS Vulkan::Vulkan)
# Audio: devices, buffers, sources and effects (only Source/Platform/Audio.cpp includes OpenAL).
pkg_check_modules(ORVEX_OPENAL REQUIRED IMPORTED_TARGET GLOBAL openal)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_OPENAL)
# Rigid bodies: the 3-D kit, single precision, and the planar one (only Source/Platform/Physics
# includes Bullet and Box2D).
pkg_check_modules(ORVEX_BULLET REQUIRED IMPORTED_TARGET GLOBAL bullet)
pkg_check_modules(ORVEX_BOX2D REQUIRED IMPORTED_TARGET GLOBAL box2d)
list(APPEND ORVEX_PRIVATE_LIBS PkgConfig::ORVEX_BULLET PkgConfig::ORVEX_BOX2D)
# Vertex-cache ordering of triangle indices before a mesh's upload (only Source/Classes/Models/Mesh*.cpp includes it).
find_package(meshoptimizer REQUIRED CONFIG)
list(APPEND ORVEX_PRIVATE_LIBS meshoptimizer::meshoptimizer)
# Navigation meshes, path queries and crowds (only Source/Classes/Physics/Nav*.cpp include Recast
# and Detour). Debian ships them without a CMake package or pkg-config file.
if(NOT TARGET Orvex::Recast)
  find_path(ORVEX_RECAST_INCLUDE recastnavigation/Recast.h REQUIRED)
  find_library(ORVEX_RECAST_LIB Recast REQUIRED)
  find_library(ORVEX_DETOUR_LIB Detour REQUIRED)
  find_library(ORVEX_DETOURCROWD_LIB DetourCrowd REQUIRED)
  find_library(ORVEX_DEBUGUTILS_LIB DebugUtils REQUIRED)
  add_library(Orvex::Recast INTERFACE IMPORTED GLOBAL)
  set_target_properties(Orvex::Recast PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ORVEX_RECAST_INCLUDE}"
    INTERFACE_LINK_LIBRARIES "${ORVEX_DEBUGUTILS_LIB};${ORVEX_DETOURCROWD_LIB};${ORVEX_DETOUR_LIB};${ORVEX_RECAST_LIB}")
endif()
list(APPEND ORVEX_PRIVATE_LIBS Orvex::Recast)
