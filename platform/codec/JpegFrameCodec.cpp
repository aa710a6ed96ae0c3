/*
 * Turns frames into JPEG pictures in memory and back through libjpeg. Both directions have two
 * paths: BGRA goes row by row and libjpeg converts the colours, while biplanar 4:2:0 goes as raw
 * samples in bands of 16 luma and 8 chroma rows, with PlanarRows holding the chroma split into
 * separate planes. Each call sets up its own libjpeg object and ErrorManager; a fatal error jumps
 * back to that call's setjmp, which destroys the object and returns. Decompression reads the
 * header twice, first to check the size before a frame is allocated and then to decode.
 */
#include "codec/JpegFrameCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <jpeglib.h>

namespace lumo {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the call that started the work.
struct ErrorManager {
    // Must stay the first member: libjpeg only knows the address of this base, and exitWithError
    // casts that address back to the whole ErrorManager.
    jpeg_error_mgr base{};
    // Has to be filled by setjmp before the first libjpeg call that can fail, and is valid only
    // while the function that called setjmp is still running.
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

// The text is formatted before the jump because it is built from the libjpeg object's state, which
// the landing code destroys before codecError reads the message. longjmp runs no destructors, so
// an object that needs one must not be created between setjmp and the libjpeg calls.
void exitWithError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Replaces libjpeg's default handler for warnings and trace messages, which can print to stderr.
// Fatal errors go through error_exit instead.
void ignoreMessage(j_common_ptr, int) {}

Error codecError(const char* what, const ErrorManager& manager) {
    return Error::make(ErrorKind::Codec, std::string("JPEG frame: ") + what + ": " + manager.message);
}

// What a reused output starts at: a 1080p frame's JPEG fits.
constexpr size_t kFirstOutputBytes = 1u << 20;

// 4:2:0 in blocks: libjpeg takes and gives raw samples 16 luma rows (8
// chroma rows) at a time, each row as wide as the whole blocks it covers.
constexpr int kLumaRows = 16;
constexpr int kChromaRows = 8;

// Rounds up to a multiple of 16, the width of one 4:2:0 block group: 1920 stays 1920, while 1081
// becomes 1096 / 16 = 68, times 16 = 1088.
int paddedWidth(int width) {
    return (width + 15) / 16 * 16;
}

// Scratch rows for the parts of a 4:2:0 frame that are not laid out as
// libjpeg wants them: the chroma planes apart, and rows past the edges.
struct PlanarRows {
    // The widths are used to size the vectors, so they must stay declared before them: members are
    // initialised in declaration order, not in the order of this list.
    explicit PlanarRows(int width)
        : lumaWidth(paddedWidth(width)),
          chromaWidth(lumaWidth / 2),
          luma(size_t(lumaWidth) * kLumaRows),
          cb(size_t(chromaWidth) * kChromaRows),
          cr(size_t(chromaWidth) * kChromaRows) {}
    int lumaWidth;
    int chromaWidth;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> cb;
    std::vector<uint8_t> cr;
    JSAMPROW lumaRows[kLumaRows] = {};
    JSAMPROW cbRows[kChromaRows] = {};
    JSAMPROW crRows[kChromaRows] = {};
    // Points into this object's own row arrays, so a copied or moved PlanarRows would still refer
    // to the old one. Keep it as a local that stays in place.
    JSAMPARRAY planes[3] = {lumaRows, cbRows, crRows};
};

// Component 0 is luma, sampled twice in each direction for every Cb and Cr sample. Call it after
// jpeg_set_defaults and jpeg_set_colorspace, which write these factors themselves, and before
// jpeg_start_compress, which fixes the layout.
void setFourTwoZeroSampling(jpeg_compress_struct& info) {
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

// The size of picture the JPEG's header names, read before anything that
// large is made for it; none when the header does not read.
std::optional<std::pair<int, int>> headerSize(const uint8_t* data, size_t size) {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    // The error handler is installed before jpeg_create_decompress, since creating the object can
    // already report an error.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    // Copied out before the destroy call, so that nothing is read from the object after it has
    // been torn down.
    const int width = int(info.image_width);
    const int height = int(info.image_height);
    jpeg_destroy_decompress(&info);
    if (!read)
        return std::nullopt;
    return std::pair(width, height);
}

}  // namespace

// Compresses into a temporary buffer of at least kFirstOutputBytes, then cuts it to the JPEG's
// length and asks for the spare memory to be given back.
Result<std::vector<uint8_t>> JpegFrameCodec::compress(const PixelBuffer& frame, int quality) {
    std::vector<uint8_t> output;
    auto size = compress(frame, quality, output);
    if (!size.ok())
        return size.error();
    output.resize(size.value());
    output.shrink_to_fit();
    return output;
}

Result<size_t> JpegFrameCodec::compress(const PixelBuffer& frame, int quality, std::vector<uint8_t>& into,
                                        const std::atomic<bool>* stop) {
    const PixelFormat format = frame.format();
    if (format != PixelFormat::YUV420BiPlanar8 && format != PixelFormat::BGRA32)
        return Error::make(ErrorKind::Unsupported, "JPEG frame: only 8-bit 4:2:0 and BGRA frames are kept");
    const int width = frame.width();
    const int height = frame.height();
    if (width <= 0 || height <= 0)
        return Error::make(ErrorKind::InvalidInput, "JPEG frame: an empty frame");

    jpeg_compress_struct info{};
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = ignoreMessage;
    // libjpeg writes into the caller's memory while the picture fits, and
    // into a larger block of its own (grown by doubling) once it does not.
    if (into.size() < kFirstOutputBytes)
        into.resize(kFirstOutputBytes);
    unsigned char* output = into.data();
    unsigned long outputSize = static_cast<unsigned long>(into.size());
    // The two possible blocks have different owners. The vector's storage must never reach free,
    // whereas a block that libjpeg has put into output came from malloc and belongs to this
    // function.
    const auto release = [&] {
        if (output != into.data())
            std::free(output);
    };
    // Relaxed order is enough because the flag only says "give up"; no other data is read on the
    // strength of it.
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // Everything the jump may skip lives above it.
    PlanarRows rows(format == PixelFormat::YUV420BiPlanar8 ? width : 16);
    // Returns 0 when first called and 1 when exitWithError jumps here, so this branch serves every
    // libjpeg failure below.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        release();
        return codecError("compression failed", errors);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    if (format == PixelFormat::BGRA32) {
        info.input_components = 4;
        // libjpeg-turbo reads the four bytes directly and converts to YCbCr; the alpha byte is not
        // stored in the JPEG.
        info.in_color_space = JCS_EXT_BGRA;
        jpeg_set_defaults(&info);
        setFourTwoZeroSampling(info);
        jpeg_set_quality(&info, quality, TRUE);
        info.dct_method = JDCT_IFAST;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // Looks at the flag once per 16 rows, the same step as the raw path, rather than for
            // each row.
            if (info.next_scanline % kLumaRows == 0 && stopped())
                break;
            JSAMPROW row = const_cast<uint8_t*>(frame.row(0, int(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
    } else {
        info.input_components = 3;
        info.in_color_space = JCS_YCbCr;
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, JCS_YCbCr);
        setFourTwoZeroSampling(info);
        jpeg_set_quality(&info, quality, TRUE);
        // Raw input skips libjpeg's colour conversion and downsampling, so the samples are coded
        // with the range and chroma they arrive with. It must be set before jpeg_start_compress.
        info.raw_data_in = TRUE;
        info.dct_method = JDCT_IFAST;
        jpeg_start_compress(&info, TRUE);
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        // When the frame's stride covers the padded width, libjpeg can read the rows where they
        // lie. A 1918-wide frame needs 1920 bytes per row; with a stride of 1918 each row is
        // copied and widened instead.
        const bool lumaInPlace = int(frame.bytesPerRow(0)) >= rows.lumaWidth;
        while (info.next_scanline < info.image_height && !stopped()) {
            const int top = int(info.next_scanline);
            for (int i = 0; i < kLumaRows; ++i) {
                // Rows below the picture repeat the last one. At height 1080 the last band starts
                // at 1072, so its rows 1080 to 1087 all read row 1079.
                const int y = std::min(top + i, height - 1);
                if (lumaInPlace) {
                    rows.lumaRows[i] = const_cast<uint8_t*>(frame.row(0, y));
                } else {
                    uint8_t* row = rows.luma.data() + size_t(i) * size_t(rows.lumaWidth);
                    std::memcpy(row, frame.row(0, y), size_t(width));
                    // Repeats the last sample across the padding, which keeps a hard edge out of
                    // the final block.
                    std::memset(row + width, row[width - 1], size_t(rows.lumaWidth - width));
                    rows.lumaRows[i] = row;
                }
            }
            for (int i = 0; i < kChromaRows; ++i) {
                // Chroma has half the rows: the band at luma row 1072 starts at chroma row 536,
                // and for a height of 1080 anything past row 539 repeats row 539.
                const uint8_t* source = frame.row(1, std::min(top / 2 + i, chromaHeight - 1));
                uint8_t* cb = rows.cb.data() + size_t(i) * size_t(rows.chromaWidth);
                uint8_t* cr = rows.cr.data() + size_t(i) * size_t(rows.chromaWidth);
                for (int x = 0; x < chromaWidth; ++x) {
                    cb[x] = source[2 * x];
                    cr[x] = source[2 * x + 1];
                }
                // For a width of 1918 there are 959 chroma samples in a row of 960, so one sample
                // is repeated. With no padding the length is 0.
                std::memset(cb + chromaWidth, cb[chromaWidth - 1], size_t(rows.chromaWidth - chromaWidth));
                std::memset(cr + chromaWidth, cr[chromaWidth - 1], size_t(rows.chromaWidth - chromaWidth));
                rows.cbRows[i] = cb;
                rows.crRows[i] = cr;
            }
            // Advances next_scanline by 16 even for a partial last band, so 1080 rows end the loop
            // at 1088.
            jpeg_write_raw_data(&info, rows.planes, kLumaRows);
        }
    }
    // Rows are missing only when the stop flag ended a loop. jpeg_finish_compress treats missing
    // rows as a fatal error, so the object is destroyed without it. A flag set after the last band
    // no longer cancels.
    if (info.next_scanline < info.image_height) {
        jpeg_destroy_compress(&info);
        release();
        return Error::make(ErrorKind::Cancelled, "JPEG frame: the compression was stopped");
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg stores the final length and block address only in jpeg_finish_compress; until then
    // outputSize still holds the buffer's capacity.
    const size_t size = outputSize;
    if (output != into.data()) {
        // Grown once: the next picture of the kind fits.
        into.resize(std::max(size, into.size() * 2));
        // Must come before release, which frees the block being copied.
        std::memcpy(into.data(), output, size);
        release();
    }
    return size;
}

Result<PixelBufferRef> JpegFrameCodec::decompress(const uint8_t* data, size_t size, PixelFormat format, int width,
                                                  int height) {
    if (format != PixelFormat::YUV420BiPlanar8 && format != PixelFormat::BGRA32)
        return Error::make(ErrorKind::Unsupported, "JPEG frame: only 8-bit 4:2:0 and BGRA frames are kept");
    if (!data || size == 0)
        return Error::make(ErrorKind::Codec, "JPEG frame: no data");
    // The data's own size is compared with the expected one before PixelBuffer::create, so a
    // mismatched header costs no frame allocation.
    const auto named = headerSize(data, size);
    if (!named)
        return Error::make(ErrorKind::Codec, "JPEG frame: the data is not a picture");
    if (*named != std::pair(width, height))
        return Error::make(ErrorKind::InvalidInput, "JPEG frame: the picture is not the frame that was kept");
    PixelBufferRef frame = PixelBuffer::create(format, width, height);
    if (!frame)
        return Error::make(ErrorKind::InvalidInput, "JPEG frame: a frame of that size cannot be made");

    jpeg_decompress_struct info{};
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = exitWithError;
    errors.base.emit_message = ignoreMessage;
    // Built before setjmp so that a jump does not pass over its vectors. The BGRA path does not
    // use the rows, hence the minimal width of 16.
    PlanarRows rows(format == PixelFormat::YUV420BiPlanar8 ? width : 16);
    bool wrongSize = false;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return codecError("decompression failed", errors);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The raw path relies on bands of 16 luma and 8 chroma rows, which holds only for this
    // sampling. BGRA output is held to the same rule.
    const bool fourTwoZero = info.num_components == 3 && info.comp_info[0].h_samp_factor == 2 &&
                             info.comp_info[0].v_samp_factor == 2 && info.comp_info[1].h_samp_factor == 1 &&
                             info.comp_info[1].v_samp_factor == 1 && info.comp_info[2].h_samp_factor == 1 &&
                             info.comp_info[2].v_samp_factor == 1;
    if (int(info.image_width) != width || int(info.image_height) != height || !fourTwoZero) {
        // Recorded rather than returned, so that the normal path has a single place that destroys
        // the libjpeg object.
        wrongSize = true;
    } else if (format == PixelFormat::BGRA32) {
        info.out_color_space = JCS_EXT_BGRA;
        info.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = frame->row(0, int(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    } else {
        // Set after jpeg_read_header, which resets the decoding options to their defaults, and
        // before jpeg_start_decompress, which acts on them.
        info.raw_data_out = TRUE;
        info.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&info);
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        const bool lumaInPlace = int(frame->bytesPerRow(0)) >= rows.lumaWidth;
        while (info.output_scanline < info.output_height) {
            const int top = int(info.output_scanline);
            for (int i = 0; i < kLumaRows; ++i) {
                const int y = top + i;
                // libjpeg writes a full 16 rows of padded width. Rows past the picture's bottom go
                // to scratch, as do all rows when the stride is too short to take the padding.
                rows.lumaRows[i] = lumaInPlace && y < height ? frame->row(0, y)
                                                             : rows.luma.data() + size_t(i) * size_t(rows.lumaWidth);
            }
            for (int i = 0; i < kChromaRows; ++i) {
                rows.cbRows[i] = rows.cb.data() + size_t(i) * size_t(rows.chromaWidth);
                rows.crRows[i] = rows.cr.data() + size_t(i) * size_t(rows.chromaWidth);
            }
            jpeg_read_raw_data(&info, rows.planes, kLumaRows);
            if (!lumaInPlace)
                for (int i = 0; i < kLumaRows && top + i < height; ++i)
                    std::memcpy(frame->row(0, top + i), rows.lumaRows[i], size_t(width));
            // Only rows and columns inside the picture are interleaved back as Cb, Cr pairs; the
            // padding added when compressing is dropped here.
            for (int i = 0; i < kChromaRows && top / 2 + i < chromaHeight; ++i) {
                uint8_t* target = frame->row(1, top / 2 + i);
                const uint8_t* cb = rows.cbRows[i];
                const uint8_t* cr = rows.crRows[i];
                for (int x = 0; x < chromaWidth; ++x) {
                    target[2 * x] = cb[x];
                    target[2 * x + 1] = cr[x];
                }
            }
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    if (wrongSize)
        return Error::make(ErrorKind::InvalidInput, "JPEG frame: the picture is not the frame that was kept");
    return frame;
}

}  // namespace lumo
