# Build-time steps for the icon, run as `cmake -D... -P RenderIcon.cmake`:
#
#   -DACTION=square -DSOURCE=<svg> -DOUTPUT=<svg>
#       Writes the drawing on a square 65 x 65 page: the view box grows by half a unit on the
#       left and on the right, and the white ground with it, so the monitor stays centred and
#       the square pictures are as opaque as the original.
#
#   -DACTION=png -DRSVG_CONVERT=<program> -DSOURCE=<svg> -DOUTPUT=<png> -DWIDTH=<n> -DHEIGHT=<n>
#       Renders SOURCE at WIDTH x HEIGHT on white. Cairo writes a picture without transparent
#       pixels as plain RGB, so the result has no alpha channel; that is then checked from the
#       file's header, and the build fails if the picture is not 8-bit RGB of the asked size.

cmake_minimum_required(VERSION 3.25)

if(ACTION STREQUAL "square")
    file(READ "${SOURCE}" svg)
    set(replacements
        [[width="64" height="65" viewBox="0 0 64 65"]]
        [[width="65" height="65" viewBox="-0.5 0 65 65"]]
        [[<rect id="ground" width="64" height="65"]]
        [[<rect id="ground" x="-0.5" width="65" height="65"]])
    while(replacements)
        list(POP_FRONT replacements from to)
        string(FIND "${svg}" "${from}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${SOURCE}: cannot make it square, '${from}' not found")
        endif()
        string(REPLACE "${from}" "${to}" svg "${svg}")
    endwhile()
    file(WRITE "${OUTPUT}" "${svg}")

elseif(ACTION STREQUAL "png")
    cmake_path(GET OUTPUT PARENT_PATH output_dir)
    file(MAKE_DIRECTORY "${output_dir}")
    execute_process(
        COMMAND "${RSVG_CONVERT}" --background-color=white --width=${WIDTH} --height=${HEIGHT}
                --output=${OUTPUT} ${SOURCE}
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "rsvg-convert failed on ${SOURCE}: ${result}")
    endif()

    # PNG: 8-byte signature, IHDR length and type, then width (4), height (4), bit depth (1),
    # colour type (1; 2 is RGB without alpha).
    file(READ "${OUTPUT}" header LIMIT 26 HEX)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    string(SUBSTRING "${header}" 48 4 depth_and_type)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT width EQUAL WIDTH OR NOT height EQUAL HEIGHT OR NOT depth_and_type STREQUAL "0802")
        file(REMOVE "${OUTPUT}")
        message(FATAL_ERROR "${OUTPUT}: wanted ${WIDTH}x${HEIGHT} 8-bit RGB, rsvg-convert "
                            "wrote ${width}x${height}, bit depth and colour type ${depth_and_type}")
    endif()

else()
    message(FATAL_ERROR "RenderIcon.cmake: unknown ACTION '${ACTION}'")
endif()
