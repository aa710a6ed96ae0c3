/*
 * Carries out the stage's frame operations on the CPU in the form of a GPU renderer: kernels found
 * by name become pipelines, which draw triangles or run a grid over textures that point straight
 * into pixel buffer memory. Zoom, turn, merge and split write into two shared work buffers, which
 * refreshBuffer() or checkDisplayBuffer() must have made first. Those buffers, the pipelines and
 * the vertex data are reached through the command queue. A returned work buffer is the shared one,
 * not a copy, so a later operation can overwrite it. The calibration functions turn camera
 * metadata into the zoom factor and crop rectangle.
 */
#include "stage/MetalHandle.h"

#include "media/Log.h"
#include "dispatch/ParallelFor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>

namespace lumo {

namespace {

constexpr const char* kFocalLength35mmKey = "FocalLenIn35mmFilm";
constexpr const char* kMakerCalibrationKey = "6";
constexpr double kMakerRatioLimit = 1.3;
constexpr double kMakerScaleFactor = 1.04;
constexpr double kMakerCropY = -10;
// Aspect ratios closer than this count as equal: 1920 x 1080 and 1919 x 1080 differ by about
// 0.00093 and are treated as the same shape.
constexpr double kAspectTolerance = 0.001;
// Each range of rows a kernel hands to a thread covers at least this many pixels.
constexpr int kPixelsPerRange = 16384;
constexpr int kThreadgroupSize = 8;

// Vertex data of the split and merge passes.
constexpr std::array<float, 24> kMergeQuad = {
    -1, -1, 0, 1,  //
    1,  -1, 1, 1,  //
    -1, 1,  0, 0,  //
    -1, 1,  0, 0,  //
    1,  -1, 1, 1,  //
    1,  1,  1, 0,
};
constexpr std::array<float, 16> kSplitQuad = {
    -1, -1, 0, 1,  //
    1,  -1, 0, 1,  //
    -1, 1,  0, 1,  //
    1,  1,  0, 1,
};
// Floats per vertex of the zoom quad: position x, y, z, w; texture u, v; padding.
constexpr int kZoomVertexStride = 8;

// ---------------------------------------------------------------------------
// Texels and sampling. Colours travel as floats on the 0..255 scale.

using Texture = MetalHandle::Texture;

// The members stand in the byte order of a BGRA pixel, and readTexel() fills them by position, so
// reordering them would swap channels.
struct Color {
    float b = 0;
    float g = 0;
    float r = 0;
    float a = 0;
};

// Zero stands for a format without a texel size, which textureWithPixelBuffer() rejects.
int texelBytes(MetalHandle::TextureFormat format) {
    switch (format) {
    case MetalHandle::TextureFormat::BGRA8Unorm:
    case MetalHandle::TextureFormat::RG16Unorm:
        return 4;
    case MetalHandle::TextureFormat::R8Unorm:
        return 1;
    case MetalHandle::TextureFormat::RG8Unorm:
    case MetalHandle::TextureFormat::R16Unorm:
        return 2;
    case MetalHandle::TextureFormat::Unset:
        break;
    }
    return 0;
}

// Bytes of one sample of a plane: a BGRA pixel, a luma or a CbCr pair.
int sampleBytes(PixelFormat format, int plane) {
    switch (format) {
    case PixelFormat::BGRA32:
        return plane == 0 ? 4 : 0;
    case PixelFormat::YUV420BiPlanar8:
        return plane == 0 ? 1 : 2;
    case PixelFormat::YUV420BiPlanar10:
        return plane == 0 ? 2 : 4;
    case PixelFormat::Unset:
        break;
    }
    return 0;
}

// Bytes of picture in one row of a plane, row padding left out.
size_t pictureBytesPerRow(const PixelBuffer& buffer, int plane) {
    // In a 10-bit frame 1920 wide, the luma row is 1920 x 2 = 3840 bytes and the chroma row is 960
    // pairs x 4 = 3840 bytes, so both planes of a join shift by the same number of bytes.
    return size_t(buffer.planeWidth(plane)) * size_t(sampleBytes(buffer.format(), plane));
}

// Steps four bytes per pixel and checks no bounds. The texture must be BGRA, which
// textureFromPixelBuffer() ensures, and the coordinates must already be clamped, which sample()
// does.
Color readTexel(const Texture& texture, int x, int y) {
    const uint8_t* p = texture.bytes + size_t(y) * texture.bytesPerRow + size_t(x) * 4;
    return Color{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
}

// Clamping comes before rounding so that the result fits a byte. lround takes halves away from
// zero, so 127.5 becomes 128.
uint8_t toUnorm8(float value) {
    return uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

void writeTexel(const Texture& texture, int x, int y, const Color& color) {
    uint8_t* p = texture.bytes + size_t(y) * texture.bytesPerRow + size_t(x) * 4;
    p[0] = toUnorm8(color.b);
    p[1] = toUnorm8(color.g);
    p[2] = toUnorm8(color.r);
    p[3] = toUnorm8(color.a);
}

// The stage's sampler: linear filtering, clamp to edge in both directions,
// normalised coordinates.
Color sample(const Texture& texture, float u, float v) {
    const float limitX = float(texture.width);
    const float limitY = float(texture.height);
    // Pixel centres lie at half positions, hence the 0.5. In a texture 4 wide, u = 0.5 gives x =
    // 1.5, an equal mix of pixels 1 and 2, while u = 0.125 gives x = 0, exactly pixel 0.
    float x = u * limitX - 0.5f;
    float y = v * limitY - 0.5f;
    // The range is limited before the conversion to int, which would be undefined for NaN or very
    // large values. One pixel of slack on each side is enough: at width 4, x = -1 makes both
    // neighbours pixel 0 and x = 4 makes both pixel 3, so the edge colour repeats outwards.
    x = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, limitX);
    y = std::isnan(y) ? 0.0f : std::clamp(y, -1.0f, limitY);
    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    const float weightX = x - floorX;
    const float weightY = y - floorY;
    const int x0 = std::clamp(int(floorX), 0, texture.width - 1);
    const int x1 = std::clamp(int(floorX) + 1, 0, texture.width - 1);
    const int y0 = std::clamp(int(floorY), 0, texture.height - 1);
    const int y1 = std::clamp(int(floorY) + 1, 0, texture.height - 1);
    const Color c00 = readTexel(texture, x0, y0);
    const Color c10 = readTexel(texture, x1, y0);
    const Color c01 = readTexel(texture, x0, y1);
    const Color c11 = readTexel(texture, x1, y1);
    // Blends along the upper and the lower pair first, then between the two results.
    auto mix = [&](float a00, float a10, float a01, float a11) {
        const float top = a00 + (a10 - a00) * weightX;
        const float bottom = a01 + (a11 - a01) * weightX;
        return top + (bottom - top) * weightY;
    };
    return Color{mix(c00.b, c10.b, c01.b, c11.b), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.r, c10.r, c01.r, c11.r),
                 mix(c00.a, c10.a, c01.a, c11.a)};
}

// Copies a parameter block out of untyped bytes, which need no particular alignment. When the
// pointer is null or the data too short, the kernel gets a value-initialised block instead of
// reading past the end.
template <typename Block>
Block readBlock(const void* bytes, size_t byteCount) {
    Block block{};
    if (bytes && byteCount >= sizeof(Block))
        std::memcpy(&block, bytes, sizeof(Block));
    return block;
}

// A width of 1920 gives 16384 / 1920 = 8 rows per range. Beyond 16384 pixels the division yields
// 0, so the outer max keeps the range at one row, and the inner one guards against a width of 0.
int rowsPerRange(int width) {
    return std::max(1, kPixelsPerRange / std::max(width, 1));
}

// ---------------------------------------------------------------------------
// Kernels. Render kernels see what a render pass binds; the vertex kernel
// gives a clip-space position (y up) and a texture coordinate (v down).

struct RenderBindings {
    // Holds plain pointers and owns nothing: the textures, the parameter block and the vertex data
    // have to outlive the draw call. The fragment kernels dereference their texture slots without
    // a check, so zoom and split need slot 0 filled and merge needs both.
    std::array<const Texture*, 2> fragmentTextures{};
    const void* fragmentBytes = nullptr;
    size_t fragmentByteCount = 0;
    const float* vertexBytes = nullptr;
    size_t vertexFloatCount = 0;
};

struct VertexOut {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
};

using VertexFunction = VertexOut (*)(const RenderBindings&, int vertexId);
using FragmentFunction = Color (*)(const RenderBindings&, float u, float v);

struct ComputeBindings {
    std::array<const Texture*, 2> textures{};
    const void* bytes = nullptr;
    size_t byteCount = 0;
};

using ComputeFunction = void (*)(const ComputeBindings&, int x, int y);

// Zoom and crop: the quad comes from the vertex buffer.
VertexOut zoomVertex(const RenderBindings& bindings, int vertexId) {
    // Vertex 5 starts at float 40 and ends at 48, the exact size of the zoom quad. A vertex beyond
    // the buffer comes back as all zeros, and a triangle made of three such vertices has no area,
    // so the draw skips it.
    const size_t first = size_t(vertexId) * kZoomVertexStride;
    if (!bindings.vertexBytes || first + kZoomVertexStride > bindings.vertexFloatCount)
        return VertexOut{};
    const float* vertex = bindings.vertexBytes + first;
    return VertexOut{vertex[0], vertex[1], vertex[4], vertex[5]};
}

Color zoomFragment(const RenderBindings& bindings, float u, float v) {
    return sample(*bindings.fragmentTextures[0], u, v);
}

// Split and merge build their full-target quad from the vertex index, so
// they draw the same whichever quad the vertex buffer holds.
VertexOut fullTargetVertex(const RenderBindings&, int vertexId) {
    // The texture's v is 1 where the clip-space y is -1, which keeps the picture upright because
    // the two axes run in opposite directions. The modulo keeps the index inside the six vertices
    // of kMergeQuad.
    const size_t first = size_t(vertexId % 6) * 4;
    return VertexOut{kMergeQuad[first], kMergeQuad[first + 1], kMergeQuad[first + 2], kMergeQuad[first + 3]};
}

Color splitFragment(const RenderBindings& bindings, float u, float v) {
    const auto parameters = readBlock<SplitParameters>(bindings.fragmentBytes, bindings.fragmentByteCount);
    // A position outside 0 to 1, either end included, or NaN falls back to an even split, since
    // NaN fails both comparisons. With position 0.25, u = 0.8 reads the source at 0.2 in the first
    // half and at 0.25 + 0.8 x 0.75 = 0.85 in the second.
    const float position =
        parameters.splitPosition > 0 && parameters.splitPosition < 1 ? parameters.splitPosition : 0.5f;
    const float sourceU = parameters.firstHalf ? u * position : position + u * (1 - position);
    return sample(*bindings.fragmentTextures[0], sourceU, v);
}

Color mergeFragment(const RenderBindings& bindings, float u, float v) {
    // The half flag needs nothing here: the caller chose the target's size,
    // and each view is stretched over its half of whatever that is.
    const auto parameters = readBlock<MergeParameters>(bindings.fragmentBytes, bindings.fragmentByteCount);
    // The target's u picks the view and is stretched over it: 0.25 reads the middle of the first
    // view, 0.75 the middle of the second, and exactly 0.5 the left edge of the second. Over-under
    // does the same along v.
    if (parameters.sideBySide) {
        if (u < 0.5f)
            return sample(*bindings.fragmentTextures[0], u * 2, v);
        return sample(*bindings.fragmentTextures[1], u * 2 - 1, v);
    }
    if (v < 0.5f)
        return sample(*bindings.fragmentTextures[0], u, v * 2);
    return sample(*bindings.fragmentTextures[1], u, v * 2 - 1);
}

// Texture 0 the source, texture 1 the destination. Each destination pixel
// reads the source point that the turn and magnification bring there.
void scaleRotateCropKernel(const ComputeBindings& bindings, int x, int y) {
    const Texture& source = *bindings.textures[0];
    const Texture& destination = *bindings.textures[1];
    // The dispatch grid is rounded up to whole threadgroups, so coordinates past the picture do
    // arrive here and must not be written.
    if (x >= destination.width || y >= destination.height)
        return;
    const auto parameters = readBlock<ScaleRotateCropParameters>(bindings.bytes, bindings.byteCount);
    // A zero, negative or non-finite scale is treated as 1, because the next lines divide by it.
    const float scale = std::isfinite(parameters.scale) && parameters.scale > 0 ? parameters.scale : 1.0f;
    // The distance from the destination's centre, brought back to source pixels. In a destination
    // 100 wide at scale 2, x = 74 gives (74.5 - 50) / 2 = 12.25.
    const float dx = (float(x) + 0.5f - float(destination.width) * 0.5f) / scale;
    const float dy = (float(y) + 0.5f - float(destination.height) * 0.5f) / scale;
    const float cosine = std::cos(parameters.angle);
    const float sine = std::sin(parameters.angle);
    // This is the inverse turn, from destination to source. At an angle of pi / 2, a pixel 10 to
    // the right of the centre reads the source 10 above its centre, so the picture appears turned
    // clockwise.
    const float sourceX = parameters.centerX + cosine * dx + sine * dy;
    const float sourceY = parameters.centerY - sine * dx + cosine * dy;
    writeTexel(destination, x, y, sample(source, sourceX / float(source.width), sourceY / float(source.height)));
}

// The kernel library: every kernel the stage knows, by name.
struct LibraryFunction {
    std::string_view name;
    VertexFunction vertex;
    FragmentFunction fragment;
    ComputeFunction compute;
};

// Each entry fills just one of the three function pointers. The pipeline makers test the pointer
// they need, so a name of the wrong kind is refused just like an unknown name.
constexpr LibraryFunction kLibrary[] = {
    {"vertexShader", zoomVertex, nullptr, nullptr},
    {"fragmentShader", nullptr, zoomFragment, nullptr},
    {"vertexSplitShader", fullTargetVertex, nullptr, nullptr},
    {"fragmentSplitShader", nullptr, splitFragment, nullptr},
    {"vertexMergeShader", fullTargetVertex, nullptr, nullptr},
    {"fragmentMergeShader", nullptr, mergeFragment, nullptr},
    {"scaleRotateCrop", nullptr, nullptr, scaleRotateCropKernel},
};

const LibraryFunction* findFunction(std::string_view name) {
    for (const LibraryFunction& function : kLibrary)
        if (function.name == name)
            return &function;
    return nullptr;
}

void logPipelineFailure(const std::string& description) {
    logLine("Failed creating a render state pipeline: %s", description.c_str());
}

// A copy of a buffer, for a pass whose source is also its target.
PixelBufferRef copyOf(const PixelBuffer& buffer) {
    // If no buffer can be made, the null result travels on into textureFromPixelBuffer(), which
    // logs it, and the operation returns null with its target unwritten.
    PixelBufferRef copy = PixelBuffer::create(buffer.format(), buffer.width(), buffer.height());
    if (!copy)
        return nullptr;
    for (int plane = 0; plane < buffer.planeCount(); ++plane)
        std::memcpy(copy->data(plane), buffer.data(plane), buffer.bytesPerRow(plane) * size_t(buffer.planeHeight(plane)));
    copy->attachments() = buffer.attachments();
    return copy;
}

// Joins A and B plane by plane into the destination, side by side (B's
// pixels right after A's) or A above B, copying no more than the
// destination holds. The buffers' formats have been checked to match.
void joinPlanes(const PixelBuffer& a, const PixelBuffer& b, PixelBuffer& destination, bool vertical) {
    for (int plane = 0; plane < destination.planeCount(); ++plane) {
        const size_t aBytes = pictureBytesPerRow(a, plane);
        const size_t bBytes = pictureBytesPerRow(b, plane);
        const size_t destinationBytes = pictureBytesPerRow(destination, plane);
        const int aRows = a.planeHeight(plane);
        const int bRows = b.planeHeight(plane);
        const int destinationRows = destination.planeHeight(plane);
        const size_t aCopy = std::min(aBytes, destinationBytes);
        // Rows of B follow A's last row until the destination is full. Destination rows or bytes
        // that neither picture reaches are left as they were, since nothing here clears them.
        if (vertical) {
            const size_t bCopy = std::min(bBytes, destinationBytes);
            for (int y = 0; y < std::min(aRows, destinationRows); ++y)
                std::memcpy(destination.row(plane, y), a.row(plane, y), aCopy);
            for (int y = 0; y < bRows && aRows + y < destinationRows; ++y)
                std::memcpy(destination.row(plane, aRows + y), b.row(plane, y), bCopy);
        } else {
            // The comparison comes first because the unsigned subtraction would wrap when A alone
            // fills the row. For BGRA with both views 1920 wide and a destination 3000 wide, B
            // gets min(7680, 12000 - 7680) = 4320 bytes, which is its first 1080 pixels.
            const size_t bCopy = destinationBytes > aBytes ? std::min(bBytes, destinationBytes - aBytes) : 0;
            // Only A's row count is tested, which also covers B because joinable() requires equal
            // heights.
            for (int y = 0; y < std::min(aRows, destinationRows); ++y) {
                uint8_t* row = destination.row(plane, y);
                std::memcpy(row, a.row(plane, y), aCopy);
                if (bCopy > 0)
                    std::memcpy(row + aBytes, b.row(plane, y), bCopy);
            }
        }
    }
}

// Widths are not compared, nor is the destination's size, because joinPlanes() trims to what fits.
// Equal heights are required even when one view goes above the other.
bool joinable(const PixelBufferRef& a, const PixelBufferRef& b, const PixelBufferRef& destination) {
    return a && b && destination && a->format() == b->format() && a->height() == b->height() &&
           destination->format() == a->format();
}

// A missing buffer, image or key reads as 0, so callers cannot tell it from a stored 0 and treat
// both as having no value.
float exifValue(const SampleBufferRef& buffer, const char* key) {
    if (!buffer || !buffer->imageBuffer())
        return 0;
    const auto& exif = buffer->imageBuffer()->attachments().exif;
    const auto found = exif.find(key);
    return found == exif.end() ? 0.0f : float(found->second);
}

// Follows the same rule as exifValue(), with 0 for anything missing, but looks in the maker
// attachments.
float makerValue(const SampleBufferRef& buffer, const char* key) {
    if (!buffer || !buffer->imageBuffer())
        return 0;
    const auto& maker = buffer->imageBuffer()->attachments().makerApple;
    const auto found = maker.find(key);
    return found == maker.end() ? 0.0f : float(found->second);
}

// How far a frame of `length` grows when magnified by `factor`, never
// negative (a factor below 1 gives no room).
double growth(double length, double factor) {
    // A length of 1920 at 1.04 gives floor(1996.8) - 1920 = 76, and at 0.5 the negative difference
    // becomes 0.
    return std::max(0.0, std::floor(length * factor) - length);
}

}  // namespace

// ---------------------------------------------------------------------------

struct MetalHandle::RenderPipeline {
    VertexFunction vertex = nullptr;
    FragmentFunction fragment = nullptr;

    // One pass: clear the target to opaque black, run the vertex kernel for
    // each vertex, and the fragment kernel for every target pixel whose
    // centre lies in one of the triangles (a triangle list).
    void draw(const RenderBindings& bindings, int vertexCount, const Texture& target) const {
        // A triangle in target pixels with its bounding box. The corners are doubles so that the
        // inside test loses little precision on large targets, and the default box, with its
        // maximum below its minimum, covers no pixel.
        struct Triangle {
            std::array<double, 3> x{};
            std::array<double, 3> y{};
            std::array<float, 3> u{};
            std::array<float, 3> v{};
            double area = 0;
            int minX = 0;
            int maxX = -1;
            int minY = 0;
            int maxY = -1;
        };
        std::vector<Triangle> triangles;
        // One or two vertices left over after the last full triangle are ignored.
        for (int first = 0; first + 3 <= vertexCount; first += 3) {
            Triangle triangle;
            for (size_t k = 0; k < 3; ++k) {
                const VertexOut out = vertex(bindings, first + int(k));
                // Maps clip space to pixels and flips y: on a target 1080 high, y = 1 becomes row
                // position 0 and y = -1 becomes 1080.
                triangle.x[k] = (double(out.x) + 1) * 0.5 * target.width;
                triangle.y[k] = (1 - double(out.y)) * 0.5 * target.height;
                triangle.u[k] = out.u;
                triangle.v[k] = out.v;
            }
            const auto& x = triangle.x;
            const auto& y = triangle.y;
            // Twice the triangle's area, signed by the direction its corners run. The weights
            // below are divided by it, so the sign cancels and either direction draws. Zero must
            // be skipped because of that same division.
            triangle.area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
            if (triangle.area == 0 || !std::isfinite(triangle.area))
                continue;
            const auto [lowX, highX] = std::minmax({x[0], x[1], x[2]});
            const auto [lowY, highY] = std::minmax({y[0], y[1], y[2]});
            // Clamping keeps the pixel loops inside the target however far the corners reach. A
            // triangle wholly to the left ends with maxX = -1, and one wholly to the right starts
            // at minX = width, so both loops run zero times.
            triangle.minX = int(std::clamp(std::floor(lowX - 0.5), 0.0, double(target.width)));
            triangle.maxX = int(std::clamp(std::ceil(highX), -1.0, double(target.width - 1)));
            triangle.minY = int(std::clamp(std::floor(lowY - 0.5), 0.0, double(target.height)));
            triangle.maxY = int(std::clamp(std::ceil(highY), -1.0, double(target.height - 1)));
            triangles.push_back(triangle);
        }

        // The small negative margin keeps rounding from dropping a pixel whose centre lies on the
        // diagonal shared by the quad's two triangles. Such a pixel may be drawn twice, and the
        // later triangle's colour stays.
        constexpr double kInside = -1e-9;
        // A range writes only its own rows and the kernels only read the bindings, so the threads
        // need no lock. Each row is cleared just before its triangles are drawn, and the triangles
        // keep their list order within the row.
        parallelFor(target.height, rowsPerRange(target.width), [&](int begin, int end) {
            for (int py = begin; py < end; ++py) {
                for (int px = 0; px < target.width; ++px)
                    writeTexel(target, px, py, Color{0, 0, 0, 255});
                const double centreY = py + 0.5;
                for (const Triangle& t : triangles) {
                    if (py < t.minY || py > t.maxY)
                        continue;
                    for (int px = t.minX; px <= t.maxX; ++px) {
                        const double centreX = px + 0.5;
                        // The three weights say how near the pixel centre is to each corner: w0 is
                        // 1 at corner 0 and 0 along the opposite edge. They add up to 1, so a
                        // negative one means that the centre is outside.
                        const double w0 =
                            ((t.x[2] - t.x[1]) * (centreY - t.y[1]) - (t.y[2] - t.y[1]) * (centreX - t.x[1])) / t.area;
                        const double w1 =
                            ((t.x[0] - t.x[2]) * (centreY - t.y[2]) - (t.y[0] - t.y[2]) * (centreX - t.x[2])) / t.area;
                        const double w2 = 1 - w0 - w1;
                        if (w0 < kInside || w1 < kInside || w2 < kInside)
                            continue;
                        // The same weights blend the corners' texture coordinates. With the
                        // full-target quad on a target 4 pixels wide, the first column's centre at
                        // 0.5 gets u = 0.125.
                        const float u = float(w0 * t.u[0] + w1 * t.u[1] + w2 * t.u[2]);
                        const float v = float(w0 * t.v[0] + w1 * t.v[1] + w2 * t.v[2]);
                        writeTexel(target, px, py, fragment(bindings, u, v));
                    }
                }
            }
        });
    }
};

struct MetalHandle::ComputePipeline {
    ComputeFunction function = nullptr;

    // Runs the kernel once per thread of a grid of 8 x 8 threadgroups that
    // covers width x height; the kernel ignores threads beyond its target.
    void dispatch(const ComputeBindings& bindings, int width, int height) const {
        // Rounds up to a multiple of 8: a width of 1920 stays 1920, and a height of 1082 becomes
        // 1088, which gives the kernel six extra rows to ignore.
        const int gridWidth = (width + kThreadgroupSize - 1) / kThreadgroupSize * kThreadgroupSize;
        const int gridHeight = (height + kThreadgroupSize - 1) / kThreadgroupSize * kThreadgroupSize;
        parallelFor(gridHeight, rowsPerRange(gridWidth), [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < gridWidth; ++x)
                    function(bindings, x, y);
        });
    }
};

// A name that cannot be resolved is logged and gives a null pipeline. Nothing is thrown, and the
// operation that needs the pipeline checks for null on each call and returns no picture.
MetalHandle::RenderPipelineRef MetalHandle::makeRenderPipeline(std::string_view vertexFunction,
                                                               std::string_view fragmentFunction) {
    const LibraryFunction* vertex = findFunction(vertexFunction);
    const LibraryFunction* fragment = findFunction(fragmentFunction);
    if (!vertex || !vertex->vertex) {
        logPipelineFailure("no vertex function named " + std::string(vertexFunction) + " in the kernel library");
        return nullptr;
    }
    if (!fragment || !fragment->fragment) {
        logPipelineFailure("no fragment function named " + std::string(fragmentFunction) + " in the kernel library");
        return nullptr;
    }
    auto pipeline = std::make_shared<RenderPipeline>();
    pipeline->vertex = vertex->vertex;
    pipeline->fragment = fragment->fragment;
    return pipeline;
}

MetalHandle::ComputePipelineRef MetalHandle::makeComputePipeline(std::string_view function) {
    const LibraryFunction* found = findFunction(function);
    if (!found || !found->compute) {
        logPipelineFailure("no compute function named " + std::string(function) + " in the kernel library");
        return nullptr;
    }
    auto pipeline = std::make_shared<ComputePipeline>();
    pipeline->function = found->compute;
    return pipeline;
}

// ---------------------------------------------------------------------------
// Creation and state

MetalHandle& MetalHandle::sharedInstance() {
    static std::once_flag once;
    static MetalHandle* instance = nullptr;
    // Never destroyed: workers may still use it while the process exits.
    std::call_once(once, [] { instance = new MetalHandle(); });
    return *instance;
}

// The queue has to exist first, since each initialiser stores its result through it. The split
// setup loads its quad into the vertex buffer and the merge setup then replaces it, so the buffer
// holds the merge quad once construction is done.
MetalHandle::MetalHandle() : m_commandQueue(std::make_shared<CommandQueue>("MetalHandle")) {
    initializeRenderPipelineState();
    initializeSplitRenderPipelineState();
    initializeMergeRenderPipelineState();
    initializeScaleRotateCropPipelineState();
}

MetalHandle::~MetalHandle() = default;

// The reference is read on the queue so that it cannot be caught halfway through a replacement.
// The caller then shares the live work buffer, whose pixels change with the next operation that
// targets it.
PixelBufferRef MetalHandle::handleBuffer() const {
    return m_commandQueue->run([&] { return m_handleBuffer; });
}

PixelBufferRef MetalHandle::handleBuffer1() const {
    return m_commandQueue->run([&] { return m_handleBuffer1; });
}

// The pipeline is built outside the queue, and only the swap of the member runs on it, so a draw
// sees either the old pipeline or the new one.
void MetalHandle::initializeRenderPipelineState() {
    RenderPipelineRef pipeline = makeRenderPipeline("vertexShader", "fragmentShader");
    m_commandQueue->run([&] { m_renderPipelineState = std::move(pipeline); });
}

void MetalHandle::initializeSplitRenderPipelineState() {
    RenderPipelineRef pipeline = makeRenderPipeline("vertexSplitShader", "fragmentSplitShader");
    m_commandQueue->run([&] { m_splitPipelineState = std::move(pipeline); });
    setupVertexBuffer();
}

void MetalHandle::initializeMergeRenderPipelineState() {
    RenderPipelineRef pipeline = makeRenderPipeline("vertexMergeShader", "fragmentMergeShader");
    m_commandQueue->run([&] {
        m_mergePipelineState = std::move(pipeline);
        m_vertexBuffer.assign(kMergeQuad.begin(), kMergeQuad.end());
    });
}

void MetalHandle::initializeScaleRotateCropPipelineState() {
    ComputePipelineRef pipeline = makeComputePipeline("scaleRotateCrop");
    m_commandQueue->run([&] { m_scaleRotateCropPipelineState = std::move(pipeline); });
}

void MetalHandle::setupVertexBuffer() {
    m_commandQueue->run([&] { m_vertexBuffer.assign(kSplitQuad.begin(), kSplitQuad.end()); });
}

MetalHandle::RenderPipelineRef MetalHandle::renderPipelineState() const {
    return m_commandQueue->run([&] { return m_renderPipelineState; });
}

MetalHandle::RenderPipelineRef MetalHandle::splitPipelineState() const {
    return m_commandQueue->run([&] { return m_splitPipelineState; });
}

MetalHandle::RenderPipelineRef MetalHandle::mergePipelineState() const {
    return m_commandQueue->run([&] { return m_mergePipelineState; });
}

MetalHandle::ComputePipelineRef MetalHandle::scaleRotateCropPipelineState() const {
    return m_commandQueue->run([&] { return m_scaleRotateCropPipelineState; });
}

std::vector<float> MetalHandle::vertexBuffer() const {
    return m_commandQueue->run([&] { return m_vertexBuffer; });
}

// ---------------------------------------------------------------------------
// Textures

std::optional<MetalHandle::Texture> MetalHandle::textureFromPixelBuffer(const PixelBufferRef& pixelBuffer) {
    // The kernels read and write four-byte BGRA pixels, so any other format is refused here,
    // before a kernel could misread it.
    if (!pixelBuffer || pixelBuffer->format() != PixelFormat::BGRA32) {
        logLine("%s", "Error creating Metal texture");
        return std::nullopt;
    }
    return textureWithPixelBuffer(pixelBuffer, 0, TextureFormat::BGRA8Unorm);
}

std::optional<MetalHandle::Texture> MetalHandle::textureWithPixelBuffer(const PixelBufferRef& pixelBuffer,
                                                                        int planeIndex, TextureFormat pixelFormat) {
    if (!pixelBuffer || planeIndex < 0 || planeIndex >= pixelBuffer->planeCount())
        return std::nullopt;
    // The match is by size alone: a 10-bit chroma plane has 4 bytes per sample and so takes
    // RG16Unorm, while R8Unorm is refused for it.
    if (texelBytes(pixelFormat) == 0 || texelBytes(pixelFormat) != sampleBytes(pixelBuffer->format(), planeIndex))
        return std::nullopt;
    Texture texture;
    // The texture keeps a reference to the buffer beside the raw byte pointer, because that
    // pointer is only good while the buffer exists.
    texture.buffer = pixelBuffer;
    texture.plane = planeIndex;
    texture.format = pixelFormat;
    texture.width = pixelBuffer->planeWidth(planeIndex);
    texture.height = pixelBuffer->planeHeight(planeIndex);
    texture.bytesPerRow = pixelBuffer->bytesPerRow(planeIndex);
    texture.bytes = pixelBuffer->data(planeIndex);
    return texture;
}

// ---------------------------------------------------------------------------
// Frame operations

PixelBufferRef MetalHandle::resizeAndCropPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor,
                                                     const Rect& cropRect) {
    return resizeAndCrop(pixelBuffer, scaleFactor, cropRect, false);
}

PixelBufferRef MetalHandle::resizeAndCropOtherPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor,
                                                          const Rect& cropRect) {
    return resizeAndCrop(pixelBuffer, scaleFactor, cropRect, true);
}

// Enlarging and cropping happen in one draw: the crop rectangle becomes texture coordinates and
// the target is filled from that part of the source. The output size is the work buffer's, not the
// rectangle's, so a different shape is stretched.
PixelBufferRef MetalHandle::resizeAndCrop(const PixelBufferRef& pixelBuffer, double scaleFactor, const Rect& cropRect,
                                          bool intoHandleBuffer1) {
    if (!pixelBuffer || !std::isfinite(scaleFactor) || scaleFactor <= 0)
        return nullptr;
    // The crop rectangle is measured on the frame enlarged by the factor.
    const double enlargedWidth = std::floor(pixelBuffer->width() * scaleFactor);
    const double enlargedHeight = std::floor(pixelBuffer->height() * scaleFactor);
    if (enlargedWidth < 1 || enlargedHeight < 1)
        return nullptr;
    const auto scaledWidth = unsigned(enlargedWidth);
    const auto scaledHeight = unsigned(enlargedHeight);
    // At 1920 x 1080 and factor 1.5 the enlarged frame is 2880 x 1620. A crop at (480, 270) of
    // 1920 x 1080 then spans 0.167 to 0.833 in both u and v. Values outside 0 to 1 are allowed and
    // repeat the edge pixels.
    const float u0 = float(cropRect.x / scaledWidth);
    const float u1 = float((cropRect.x + cropRect.width) / scaledWidth);
    const float v0 = float(cropRect.y / scaledHeight);
    const float v1 = float((cropRect.y + cropRect.height) / scaledHeight);
    // The lower corners, at y = -1, take v1 and the upper ones v0, since v grows downwards. The
    // order of the floats must match the offsets that zoomVertex() reads.
    const std::array<float, 6 * kZoomVertexStride> quad = {
        -1, -1, 0, 1, u0, v1, 0, 0,  //
        1,  -1, 0, 1, u1, v1, 0, 0,  //
        -1, 1,  0, 1, u0, v0, 0, 0,  //
        1,  -1, 0, 1, u1, v1, 0, 0,  //
        1,  1,  0, 1, u1, v0, 0, 0,  //
        -1, 1,  0, 1, u0, v0, 0, 0,
    };

    return m_commandQueue->run([&]() -> PixelBufferRef {
        const PixelBufferRef& target = intoHandleBuffer1 ? m_handleBuffer1 : m_handleBuffer;
        // The draw clears each row before filling it, so a source that is also the target would be
        // wiped while still being read. A copy is made only in that case.
        const auto source = textureFromPixelBuffer(target == pixelBuffer ? copyOf(*pixelBuffer) : pixelBuffer);
        const auto destination = textureFromPixelBuffer(target);
        // A work buffer that was not made yet, or was dropped by cleanBuffer(), ends up here as a
        // missing destination and gives null.
        if (!source || !destination || !m_renderPipelineState)
            return nullptr;
        RenderBindings bindings;
        bindings.fragmentTextures[0] = &*source;
        bindings.vertexBytes = quad.data();
        bindings.vertexFloatCount = quad.size();
        m_renderPipelineState->draw(bindings, 6, *destination);
        return target;
    });
}

// Describes the zoom as an aperture instead of drawing it: at factor 1.5 a 1920 x 1080 frame gets
// one of 1280 x 720.
std::optional<CleanAperture> MetalHandle::zoomCleanAperture(const PixelBuffer& pixelBuffer, double scaleFactor,
                                                            const Rect& cropRect) {
    if (!std::isfinite(scaleFactor) || scaleFactor <= 0)
        return std::nullopt;
    // Offsets are measured from the frame's centre, in source pixels; the
    // crop only moves the picture up or down.
    double verticalOffset = cropRect.y;
    // A 10-bit frame's crop already carries a centre offset in y. For other formats it is derived:
    // with height 1080, factor 1.5 and a crop at y = 300 of height 1080, the crop's middle is 840,
    // the enlarged frame's is 810, and the offset is 30 / 1.5 = 20.
    if (pixelBuffer.format() != PixelFormat::YUV420BiPlanar10) {
        const double enlargedHeight = std::floor(pixelBuffer.height() * scaleFactor);
        verticalOffset = (cropRect.midY() - enlargedHeight / 2) / scaleFactor;
    }
    return CleanAperture{pixelBuffer.width() / scaleFactor, pixelBuffer.height() / scaleFactor, 0, verticalOffset};
}

ScaleRotateCropParameters MetalHandle::scaleRotateCropParameters(double scaleFactor, Point cropCenter,
                                                                 double rotateAngle) {
    ScaleRotateCropParameters parameters;
    // An angle of exactly 0 means no turn. Other angles are counted from 90, so 90 gives no turn
    // either and 180 gives a quarter turn, pi / 2.
    parameters.angle = rotateAngle == 0 ? 0.0f : float((rotateAngle - 90) * std::numbers::pi / 180);
    parameters.scale = float(scaleFactor);
    parameters.centerX = float(cropCenter.x);
    parameters.centerY = float(cropCenter.y);
    return parameters;
}

PixelBufferRef MetalHandle::scaleRotateCropPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor,
                                                       Point cropCenter, double rotateAngle, bool isHandleBuffer1) {
    if (!pixelBuffer)
        return nullptr;
    // The scale is not checked here, because the kernel falls back to 1 for values it cannot use.
    const ScaleRotateCropParameters parameters = scaleRotateCropParameters(scaleFactor, cropCenter, rotateAngle);
    return m_commandQueue->run([&]() -> PixelBufferRef {
        const PixelBufferRef& target = isHandleBuffer1 ? m_handleBuffer1 : m_handleBuffer;
        const auto source = textureFromPixelBuffer(target == pixelBuffer ? copyOf(*pixelBuffer) : pixelBuffer);
        const auto destination = textureFromPixelBuffer(target);
        if (!source || !destination || !m_scaleRotateCropPipelineState)
            return nullptr;
        ComputeBindings bindings;
        bindings.textures = {&*source, &*destination};
        bindings.bytes = &parameters;
        bindings.byteCount = sizeof(parameters);
        // The grid follows the destination's size, so the whole work buffer is rewritten. Places
        // that map outside the source get its edge colour, not black.
        m_scaleRotateCropPipelineState->dispatch(bindings, destination->width, destination->height);
        return target;
    });
}

PixelBufferRef MetalHandle::mergePixelBuffer(const PixelBufferRef& buffer, const PixelBufferRef& buffer2,
                                             MergeParameters parameters) {
    if (!buffer || !buffer2)
        return nullptr;
    return m_commandQueue->run([&]() -> PixelBufferRef {
        const PixelBufferRef& target = m_handleBuffer;
        // The result goes to the first work buffer only, and either input may be that same buffer,
        // for example the output of an earlier zoom. Each is compared and copied on its own.
        const auto first = textureFromPixelBuffer(target == buffer ? copyOf(*buffer) : buffer);
        const auto second = textureFromPixelBuffer(target == buffer2 ? copyOf(*buffer2) : buffer2);
        const auto destination = textureFromPixelBuffer(target);
        if (!first || !second || !destination || !m_mergePipelineState)
            return nullptr;
        RenderBindings bindings;
        bindings.fragmentTextures = {&*first, &*second};
        bindings.fragmentBytes = &parameters;
        bindings.fragmentByteCount = sizeof(parameters);
        bindings.vertexBytes = m_vertexBuffer.data();
        bindings.vertexFloatCount = m_vertexBuffer.size();
        m_mergePipelineState->draw(bindings, 6, *destination);
        return target;
    });
}

// Given a completion, calls it once on every path: with two nulls when the input, a work buffer or
// the pipeline is missing, otherwise with the two halves. The halves are the shared work buffers,
// so they must be used or copied before the next operation.
void MetalHandle::splitPixelBuffer(const PixelBufferRef& pixelBuffer, SplitParameters parameters,
                                   const SplitCompletion& completion) {
    if (!completion)
        return;
    if (!pixelBuffer) {
        completion(nullptr, nullptr);
        return;
    }
    PixelBufferRef firstResult;
    PixelBufferRef secondResult;
    m_commandQueue->run([&] {
        // Both work buffers are targets here, so a source that is either of them has to be copied.
        // Otherwise the first pass could destroy pixels that the second still needs.
        const bool aliased = pixelBuffer == m_handleBuffer || pixelBuffer == m_handleBuffer1;
        const auto source = textureFromPixelBuffer(aliased ? copyOf(*pixelBuffer) : pixelBuffer);
        const auto first = textureFromPixelBuffer(m_handleBuffer);
        const auto second = textureFromPixelBuffer(m_handleBuffer1);
        if (!source || !first || !second || !m_splitPipelineState)
            return;
        RenderBindings bindings;
        bindings.fragmentTextures[0] = &*source;
        bindings.fragmentByteCount = sizeof(parameters);
        bindings.vertexBytes = m_vertexBuffer.data();
        bindings.vertexFloatCount = m_vertexBuffer.size();

        // Each pass sets the half flag itself, so whatever the caller put there has no effect. The
        // blocks are locals that live until the task ends, because the bindings hold only their
        // address.
        SplitParameters firstPass = parameters;
        firstPass.firstHalf = true;
        bindings.fragmentBytes = &firstPass;
        m_splitPipelineState->draw(bindings, 6, *first);

        SplitParameters secondPass = parameters;
        secondPass.firstHalf = false;
        bindings.fragmentBytes = &secondPass;
        m_splitPipelineState->draw(bindings, 6, *second);

        firstResult = m_handleBuffer;
        secondResult = m_handleBuffer1;
    });
    // The completion runs after the queue's task has finished, so it does not hold up the queue's
    // work from inside. With rightViewFirst the source's second half is passed as the first
    // argument.
    if (parameters.rightViewFirst)
        completion(secondResult, firstResult);
    else
        completion(firstResult, secondResult);
}

// ---------------------------------------------------------------------------
// CPU joins

PixelBufferRef MetalHandle::mergePixelBuffers(const PixelBufferRef& pixelBuffer, const PixelBufferRef& pixelBuffer2,
                                              bool verticalMerge) {
    return m_commandQueue->run([&]() -> PixelBufferRef {
        // The join goes into the second work buffer. Work buffers are made as BGRA and joinable()
        // compares formats, so YCbCr inputs give null here.
        const PixelBufferRef& destination = m_handleBuffer1;
        if (!joinable(pixelBuffer, pixelBuffer2, destination))
            return nullptr;
        // An input that is also the destination is refused rather than copied, as its rows would
        // be overwritten during the join.
        if (destination == pixelBuffer || destination == pixelBuffer2)
            return nullptr;
        joinPlanes(*pixelBuffer, *pixelBuffer2, *destination, verticalMerge);
        return destination;
    });
}

PixelBufferRef MetalHandle::mergeHDRPixelBuffers(const PixelBufferRef& pixelBuffer, const PixelBufferRef& pixelBuffer2,
                                                 const PixelBufferPoolRef& pool) {
    // Works on two-plane frames and writes to a buffer from the caller's pool. It touches none of
    // the shared state, so it does not go through the queue.
    if (!pool || !pixelBuffer || !pixelBuffer2 || pixelBuffer->planeCount() != 2)
        return nullptr;
    // The formats and heights are compared before a buffer is taken, so a mismatch does not use up
    // one from the pool.
    if (pixelBuffer->format() != pixelBuffer2->format() || pixelBuffer->height() != pixelBuffer2->height() ||
        pool->attributes().pixelFormat != pixelBuffer->format())
        return nullptr;
    PixelBufferRef destination = getPixelBufferFromPool(pool);
    if (!joinable(pixelBuffer, pixelBuffer2, destination))
        return nullptr;
    joinPlanes(*pixelBuffer, *pixelBuffer2, *destination, false);
    return destination;
}

// ---------------------------------------------------------------------------
// Work buffers

void MetalHandle::makeWorkBuffer(PixelBufferRef& buffer, int width, int height) {
    // Replaces the reference and leaves the old buffer to whoever still holds it. If creation
    // fails the member becomes null, and operations that need it return null. Callers run this on
    // the queue.
    buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
}

void MetalHandle::refreshBuffer(int width, int height) {
    m_commandQueue->run([&] { makeWorkBuffer(m_handleBuffer, width, height); });
}

void MetalHandle::refreshBuffer(int width1, int height1, int width2, int height2) {
    m_commandQueue->run([&] {
        makeWorkBuffer(m_handleBuffer, width1, height1);
        makeWorkBuffer(m_handleBuffer1, width2, height2);
    });
}

void MetalHandle::checkDisplayBuffer(const PixelBufferRef& pixelBuffer) {
    if (!pixelBuffer)
        return;
    m_commandQueue->run([&] {
        // Existing buffers are kept whatever their size, so a change of frame size needs
        // refreshBuffer(). If just one is missing, both are made anew.
        if (m_handleBuffer && m_handleBuffer1)
            return;
        // The second buffer is twice as wide to hold two views side by side. This call enters the
        // queue again from a task already on it, so the queue has to allow nested runs.
        refreshBuffer(pixelBuffer->width(), pixelBuffer->height(), pixelBuffer->width() * 2, pixelBuffer->height());
    });
}

// After this the drawing operations return null until the buffers are made again. Frames that
// callers still hold are not affected.
void MetalHandle::cleanBuffer() {
    m_commandQueue->run([&] {
        m_handleBuffer.reset();
        m_handleBuffer1.reset();
    });
}

// ---------------------------------------------------------------------------
// Pools

namespace {

PixelBufferPoolRef makePool(PixelFormat format, int width, int height, ColorPrimaries primaries,
                            TransferFunction transfer, YCbCrMatrix matrix) {
    PixelBufferPool::Attributes attributes;
    attributes.pixelFormat = format;
    attributes.width = width;
    attributes.height = height;
    attributes.colorPrimaries = primaries;
    attributes.transferFunction = transfer;
    attributes.yCbCrMatrix = matrix;
    attributes.minimumBufferCount = 3;
    auto pool = PixelBufferPool::create(attributes);
    if (!pool.ok()) {
        logLine("%s", "Error: Unable to create pixel buffer pool");
        return nullptr;
    }
    return pool.value();
}

}  // namespace

PixelBufferPoolRef MetalHandle::createPixelBufferPool(int width, int height) {
    return makePool(PixelFormat::BGRA32, width, height, ColorPrimaries::BT709, TransferFunction::BT709,
                    YCbCrMatrix::BT709);
}

// Makes the 10-bit pool that mergeHDRPixelBuffers() needs for 10-bit eyes, since that function
// requires the pool's format to equal theirs.
PixelBufferPoolRef MetalHandle::createHDRPixelBufferPool(int width, int height) {
    return makePool(PixelFormat::YUV420BiPlanar10, width, height, ColorPrimaries::BT2020, TransferFunction::HLG,
                    YCbCrMatrix::BT2020);
}

// A missing pool and a pool that cannot supply a buffer are logged with different messages, but
// both return null.
PixelBufferRef MetalHandle::getPixelBufferFromPool(const PixelBufferPoolRef& pool) {
    if (!pool) {
        logLine("%s", "Pixel buffer pool is NULL");
        return nullptr;
    }
    auto buffer = pool->createPixelBuffer();
    if (!buffer.ok()) {
        logLine("%s", "Error: Unable to get pixel buffer from pool");
        return nullptr;
    }
    return buffer.value();
}

// ---------------------------------------------------------------------------
// Calibration

double MetalHandle::scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer) const {
    // The factor is right over left, so 26 and 52 give 2. It is 0 when either value is missing,
    // and callers have to read 0 as no factor, not as a zoom.
    const float left = exifValue(leftBuffer, kFocalLength35mmKey);
    const float right = exifValue(rightBuffer, kFocalLength35mmKey);
    if (left == 0)
        return 0;
    const float factor = right / left;
    return std::isfinite(factor) ? double(factor) : 0.0;
}

void MetalHandle::scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer,
                                    Size previewSize, int matrixAlgorithm, const CalibrationCompletion& completion) {
    // When data is missing this returns without calling the completion, so a caller must not wait
    // for it.
    if (!completion || !leftBuffer || !rightBuffer || !leftBuffer->imageBuffer() || !rightBuffer->imageBuffer())
        return;
    const PixelBuffer& left = *leftBuffer->imageBuffer();
    const PixelBuffer& right = *rightBuffer->imageBuffer();
    const auto& leftMatrix = left.attachments().intrinsicMatrix;
    const auto& rightMatrix = right.attachments().intrinsicMatrix;
    if (!leftMatrix || !rightMatrix)
        return;

    const double width = left.presentationWidth();
    const double height = left.presentationHeight();
    const float leftFocal = leftMatrix->at(0, 0);
    const float rightFocal = rightMatrix->at(0, 0);
    const float factor = rightFocal / leftFocal;
    // Without a usable focal length there is no factor to report.
    if (leftFocal == 0 || !std::isfinite(factor) || factor <= 0)
        return;

    // The enlarged frame's extra size is split evenly to centre the crop. For 1920 x 1080 at
    // factor 1.5 the growth is 960 x 540, so x = 480, baseY = 270 and room = 540.
    const double x = std::floor(growth(width, factor) / 2);
    const double baseY = std::floor(growth(height, factor) / 2);
    const double room = growth(height, factor);

    const double middle = height / 2;
    const double leftCentreY = leftMatrix->at(2, 1);
    const double rightCentreY = rightMatrix->at(2, 1);
    double correction = 0;
    // Picks how the vertical difference between the two optical centres moves the crop. With
    // factor 1.5, middle 540, left centre 530 and right centre 545, case 0 gives 5 x 1.5 + 10 =
    // 17.5, case 1 gives -15 x 1.5 = -22.5, case 2 leaves the crop centred, and the default gives
    // 10 x 1.5 - 15 = 0.
    switch (matrixAlgorithm) {
    case 0:
        correction = std::abs(rightCentreY - middle) * factor + std::abs(middle - leftCentreY);
        break;
    case 1:
        correction = (leftCentreY - rightCentreY) * factor;
        break;
    case 2:
        correction = 0;
        break;
    default:
        correction = std::abs(middle - leftCentreY) * factor - (rightCentreY - leftCentreY);
        break;
    }
    // The cap keeps the crop's lower edge within the enlarged frame: with baseY 270 and room 540,
    // a correction of 300 gives 540 and not 570.
    const double y = std::min(baseY + correction, room);

    const Rect rect = calculateNewFrameWithSize(previewSize, Rect{x, y, width, height});
    // A 10-bit frame is cropped through a clean aperture, whose offsets are
    // measured from the centre.
    const double cropY =
        left.format() == PixelFormat::YUV420BiPlanar10 ? (leftCentreY - rightCentreY) / 2 : rect.y;
    // For a 10-bit frame with left centre 530 and right centre 545, y is -7.5, and
    // zoomCleanAperture() takes it over unchanged as its offset. The x and the size still come
    // from the fitted rectangle.
    completion(double(factor), Rect{rect.x, cropY, rect.width, rect.height});
}

void MetalHandle::scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer,
                                    Size /*previewSize*/, const CameraCalibrationData* /*cameraCalibration*/,
                                    const CalibrationCompletion& completion) {
    // Only the left buffer is required. A missing right one reads as 0 in makerValue() and leaves
    // the ratio at 1.
    if (!completion || !leftBuffer || !leftBuffer->imageBuffer())
        return;
    const PixelBuffer& left = *leftBuffer->imageBuffer();
    const double width = left.presentationWidth();
    const double height = left.presentationHeight();
    const float leftValue = makerValue(leftBuffer, kMakerCalibrationKey);
    const float rightValue = makerValue(rightBuffer, kMakerCalibrationKey);
    // Missing maker data means the two cameras are taken as alike.
    double ratio = 1;
    // Dividing the larger value by the smaller keeps the ratio at 1 or more whichever camera has
    // the larger one. Values 3 and 2 give 1.5, which is cut to 1.3.
    if (leftValue > 0 && rightValue > 0)
        ratio = std::min(double(std::max(leftValue, rightValue) / std::min(leftValue, rightValue)), kMakerRatioLimit);
    // The ratio only shifts the crop sideways, while the reported factor is a constant. At width
    // 1920 a ratio of 1.3 grows the frame by 576, so x = 288.
    const double x = std::floor(growth(width, ratio) / 2);
    completion(kMakerScaleFactor, Rect{x, kMakerCropY, width, height});
}

Rect MetalHandle::videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) {
    if (!pixelBuffer)
        return Rect{};
    const uint64_t w = uint64_t(pixelBuffer->width());
    const uint64_t h = uint64_t(pixelBuffer->height());
    // floor(w * f) - w with unsigned arithmetic wraps for f < 1: a zoom below
    // 1 has no crop to make.
    const double f = scaleFactor > 0 && std::isfinite(scaleFactor) ? scaleFactor : 1.0;
    // Finds a centred crop of the frame's own size in the enlarged frame. For 1920 x 1080 at 1.5
    // the enlarged size is 2880 x 1620, which gives x = 480 and y = 270, in the same units that
    // resizeAndCropPixelBuffer() expects.
    const uint64_t scaledW = uint64_t(double(w) * f);
    const uint64_t scaledH = uint64_t(double(h) * f);
    const uint64_t x = scaledW > w ? uint64_t(double(scaledW - w) * 0.5) : 0;
    const uint64_t y = scaledH > h ? uint64_t(double(scaledH - h) * 0.5) : 0;
    return Rect{double(x), double(y), double(w), double(h)};
}

Rect MetalHandle::calculateNewFrameWithSize(Size size, Rect oldRect) {
    // Both heights are divisors below, so a zero or negative one returns the rectangle unchanged.
    if (size.height <= 0 || oldRect.height <= 0)
        return oldRect;
    // When the shapes differ, the new size is taken as it is, without scaling, and centred on the
    // old rectangle. A crop at (480, 270) of 1920 x 1080 with a size of 1080 x 1080 keeps its
    // middle at (1440, 810) and becomes (900, 270) of 1080 x 1080.
    if (std::abs(oldRect.width / oldRect.height - size.width / size.height) > kAspectTolerance)
        return Rect{oldRect.midX() - size.width / 2, oldRect.midY() - size.height / 2, size.width, size.height};
    return oldRect;
}

}  // namespace lumo
