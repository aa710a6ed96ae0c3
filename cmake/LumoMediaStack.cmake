# Imports our static build of FFmpeg 7.1 and x265 4.1 (made by scripts/setup)
# as the interface target Lumo::MediaStack.
#
# The prefix is what scripts/media-prefix prints, unless LUMO_MEDIA_PREFIX is set.
# Their symbols stay inside our binaries (--exclude-libs): Debian libraries loaded
# into the same process (OpenCV, libheif) bring their own FFmpeg or x265 and must
# never resolve into ours, nor ours into theirs.

if(NOT LUMO_MEDIA_PREFIX)
    execute_process(
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/media-prefix"
        OUTPUT_VARIABLE _lumo_prefix
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(LUMO_MEDIA_PREFIX "${_lumo_prefix}" CACHE PATH "Prefix holding our FFmpeg and x265 builds")
endif()
if(NOT EXISTS "${LUMO_MEDIA_PREFIX}/.complete")
    message(FATAL_ERROR "No media stack in ${LUMO_MEDIA_PREFIX}: run scripts/setup first")
endif()

find_package(PkgConfig REQUIRED)
set(_lumo_saved_pkg_path "$ENV{PKG_CONFIG_PATH}")
set(ENV{PKG_CONFIG_PATH} "${LUMO_MEDIA_PREFIX}/lib/pkgconfig")
pkg_check_modules(LUMO_FFMPEG REQUIRED
    libavformat>=61 libavcodec>=61 libavfilter>=10 libswscale>=8 libswresample>=5 libavutil>=59 x265)
set(ENV{PKG_CONFIG_PATH} "${_lumo_saved_pkg_path}")

add_library(lumo_media_stack INTERFACE)
add_library(Lumo::MediaStack ALIAS lumo_media_stack)
target_include_directories(lumo_media_stack SYSTEM INTERFACE "${LUMO_MEDIA_PREFIX}/include")
# The static flags list every archive with its private dependencies, in order.
target_link_options(lumo_media_stack INTERFACE ${LUMO_FFMPEG_STATIC_LDFLAGS} "LINKER:--exclude-libs,ALL")
target_link_libraries(lumo_media_stack INTERFACE ${LUMO_FFMPEG_STATIC_LIBRARIES})
target_link_directories(lumo_media_stack INTERFACE ${LUMO_FFMPEG_STATIC_LIBRARY_DIRS})

set(LUMO_FFMPEG_BIN "${LUMO_MEDIA_PREFIX}/bin/ffmpeg")
set(LUMO_FFPROBE_BIN "${LUMO_MEDIA_PREFIX}/bin/ffprobe")
set(LUMO_X265_BIN "${LUMO_MEDIA_PREFIX}/bin/x265")
