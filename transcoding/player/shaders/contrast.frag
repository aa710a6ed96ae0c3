#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float contrast;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec4 texel = texture(source, qt_TexCoord0);
    // Premultiplied: move the straight colour, then multiply back.
    vec3 colour = texel.a > 0.0 ? texel.rgb / texel.a : vec3(0.0);
    colour = clamp((colour - 0.5) * contrast + 0.5, 0.0, 1.0);
    fragColor = vec4(colour * texel.a, texel.a) * qt_Opacity;
}
