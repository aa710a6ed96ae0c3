#pragma once

#include "image/ImageProperties.h"
#include "media/PixelBuffer.h"

namespace lumo {

// A picture as image files hold it: BGRA pixels as stored (not yet turned
// by their orientation) and the image's properties. Copies share the pixels.
class Image {
public:
    Image() = default;
    explicit Image(PixelBufferRef pixelBuffer, ImageProperties properties = {})
        : m_pixelBuffer(std::move(pixelBuffer)), m_properties(std::move(properties)) {}

    bool isNull() const { return !m_pixelBuffer; }
    const PixelBufferRef& pixelBuffer() const { return m_pixelBuffer; }
    int width() const { return m_pixelBuffer ? m_pixelBuffer->width() : 0; }
    int height() const { return m_pixelBuffer ? m_pixelBuffer->height() : 0; }

    const ImageProperties& properties() const { return m_properties; }
    ImageProperties& properties() { return m_properties; }
    // The Exif orientation (1 to 8) the picture is shown with.
    int orientation() const { return m_properties.effectiveOrientation(); }

private:
    PixelBufferRef m_pixelBuffer;
    ImageProperties m_properties;
};

}  // namespace lumo
