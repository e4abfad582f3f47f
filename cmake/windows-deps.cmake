# Dependencies of the Windows cross build. Debian ships no mingw builds of
# fmt, nlohmann/json, CLI11, cpp-httplib or GoogleTest: nlohmann/json, CLI11
# and cpp-httplib (from its source package) are header-only, and fmt and
# GoogleTest are built from their sources. Their headers are reached
# through a folder that holds just them: /usr/include itself must never be on
# the mingw include path.
set(deps_include ${CMAKE_BINARY_DIR}/deps-include)
file(MAKE_DIRECTORY ${deps_include})
foreach(header nlohmann CLI)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} is missing: run scripts/install-deps")
  endif()
  file(CREATE_LINK /usr/include/${header} ${deps_include}/${header} SYMBOLIC)
endforeach()
# Debian's httplib.h declares a Linux library; the whole header comes from
# the source package, which scripts/build-windows unpacks.
set(TARNWICK_HTTPLIB_SOURCE "" CACHE PATH "cpp-httplib's unpacked source package (scripts/build-windows fetches it)")
if(NOT EXISTS "${TARNWICK_HTTPLIB_SOURCE}/httplib.h")
  message(FATAL_ERROR "cpp-httplib's source is missing: build with scripts/build-windows")
endif()
file(CREATE_LINK ${TARNWICK_HTTPLIB_SOURCE}/httplib.h ${deps_include}/httplib.h SYMBOLIC)

# fmt built once from Debian's source package into TARNWICK_WINDOWS_DEPS.
find_package(fmt CONFIG REQUIRED)
foreach(target nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} SYSTEM INTERFACE ${deps_include})
endforeach()
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${deps_include})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

if(TARNWICK_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The desktop program's libraries, when scripts/build-windows has supplied
# them: GLFW built from Debian's source package and installed into
# TARNWICK_WINDOWS_DEPS, and Dear ImGui's source package, compiled here with its
# GLFW and OpenGL 3 backends. stb_image comes from Debian's header, as its
# implementation does on Linux from libstb.
set(TARNWICK_IMGUI_SOURCE "" CACHE PATH "Dear ImGui's unpacked source package (scripts/build-windows fetches it)")
if(TARNWICK_BUILD_GUI)
  find_package(glfw3 3.3 CONFIG QUIET)
  if(NOT glfw3_FOUND OR NOT EXISTS "${TARNWICK_IMGUI_SOURCE}/imgui.h" OR NOT EXISTS /usr/include/stb/stb_image.h)
    message(STATUS "GLFW or Dear ImGui for Windows not found (scripts/build-windows supplies them): "
                   "tarnwick.exe is not built")
    set(TARNWICK_BUILD_GUI OFF)
  else()
    set(imgui_source ${TARNWICK_IMGUI_SOURCE})
    add_library(imgui STATIC
      ${imgui_source}/imgui.cpp ${imgui_source}/imgui_draw.cpp ${imgui_source}/imgui_tables.cpp
      ${imgui_source}/imgui_widgets.cpp ${imgui_source}/backends/imgui_impl_glfw.cpp
      ${imgui_source}/backends/imgui_impl_opengl3.cpp)
    target_include_directories(imgui SYSTEM PUBLIC ${imgui_source} ${imgui_source}/backends)
    target_compile_options(imgui PRIVATE -w)  # not our code, and written for an older C++
    target_link_libraries(imgui PUBLIC glfw opengl32 gdi32)

    file(CREATE_LINK /usr/include/stb ${deps_include}/stb SYMBOLIC)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/stb_image.cpp
         CONTENT "#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n")
    add_library(stb STATIC ${CMAKE_BINARY_DIR}/stb_image.cpp)
    target_include_directories(stb SYSTEM PUBLIC ${deps_include})
  endif()
endif()
