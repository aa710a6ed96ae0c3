#!/usr/bin/python3
"""Writes a small ViT-S/14 encoder with a DPT head, as a PyTorch export of a
Depth Anything V2 model lays them out, with random weights, and the output
numpy computes for a random input.

The graph has the operators and shapes of such an export: the patch
embedding convolution (kernel and stride 14), flattening into tokens, the
class token, the position embedding added, attention (MatMul, the qkv Reshape
to [B, N, 3, heads, dim], Transpose, Gather, Softmax, Transpose, Reshape),
LayerNorm, the MLP with GELU written with Erf, layer scale, and the DPT
head: tokens back into maps, 1x1 projections, the reassemble resizes
(ConvTranspose 4x4 and 2x2, a strided 3x3 convolution), the fusion blocks'
residual units (ReLU, 3x3 convolutions) with bilinear Resize (align corners),
and the output head ending in ReLU, squeezed to [1, H, W].

LayerNorm comes in two forms:
  --layernorm op          the single LayerNormalization operator (opset 17);
  --layernorm decomposed  ReduceMean, Sub, Pow, ReduceMean, Add, Sqrt, Div,
                          Mul, Add, as opset 16 exports it.
With --tile, the per-channel weights that multiply the tokens (LayerNorm's
weight, the layer scales) are stored tiled to the tokens' shape
[1, tokens, channels] instead of [channels]: the same computation.

Files written into the output folder: model.onnx, input.bin and
expected.bin (float32, little-endian, C order), shape.txt ("N C H W" of the
input, then "N H W" of the output).
"""
import argparse
import math
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

PATCH = 14
EMBED = 32
HEADS = 2
BLOCKS = 4
MLP = 4 * EMBED
GRID_H = 4
GRID_W = 6
HEIGHT = GRID_H * PATCH
WIDTH = GRID_W * PATCH
TOKENS = GRID_H * GRID_W + 1
OUT_CHANNELS = [8, 16, 32, 32]
FEATURES = 16
HEAD_FEATURES = 8
EPS = 1e-6


class Builder:
    def __init__(self, rng, layernorm, tile):
        self.rng = rng
        self.layernorm = layernorm
        self.tile = tile
        self.nodes = []
        self.initializers = []
        self.count = 0

    def name(self, stem):
        self.count += 1
        return "%s_%d" % (stem, self.count)

    def const(self, array, stem="c"):
        name = self.name(stem)
        self.initializers.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def channel_scale(self, array):
        """A per-channel factor of the tokens, as a constant."""
        if self.tile:
            array = np.tile(array.reshape(1, 1, -1), (1, TOKENS, 1))
        return self.const(array)

    def weight(self, shape, scale):
        return (self.rng.standard_normal(shape) * scale).astype(np.float32)

    def node(self, op, inputs, **attributes):
        output = self.name(op.lower())
        self.nodes.append(helper.make_node(op, inputs, [output], **attributes))
        return output


# numpy reference pieces.

def conv2d(x, w, b, stride=1, pad=0):
    n, c, h, wd = x.shape
    o, _, kh, kw = w.shape
    xp = np.pad(x, ((0, 0), (0, 0), (pad, pad), (pad, pad)))
    oh = (h + 2 * pad - kh) // stride + 1
    ow = (wd + 2 * pad - kw) // stride + 1
    out = np.zeros((n, o, oh, ow), dtype=np.float64)
    for i in range(kh):
        for j in range(kw):
            patch = xp[:, :, i:i + stride * oh:stride, j:j + stride * ow:stride]
            out += np.einsum("nchw,oc->nohw", patch, w[:, :, i, j])
    if b is not None:
        out += b.reshape(1, -1, 1, 1)
    return out


def conv_transpose2d(x, w, b, stride):
    n, c, h, wd = x.shape
    _, o, kh, kw = w.shape
    out = np.zeros((n, o, (h - 1) * stride + kh, (wd - 1) * stride + kw), dtype=np.float64)
    for i in range(kh):
        for j in range(kw):
            out[:, :, i:i + stride * h:stride, j:j + stride * wd:stride] += np.einsum("nchw,co->nohw", x, w[:, :, i, j])
    return out + b.reshape(1, -1, 1, 1)


def resize_align_corners(x, oh, ow):
    n, c, h, w = x.shape
    ys = np.linspace(0, h - 1, oh) if oh > 1 else np.zeros(1)
    xs = np.linspace(0, w - 1, ow) if ow > 1 else np.zeros(1)
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    y1 = np.minimum(y0 + 1, h - 1)
    x1 = np.minimum(x0 + 1, w - 1)
    fy = (ys - y0).reshape(1, 1, -1, 1)
    fx = (xs - x0).reshape(1, 1, 1, -1)
    top = x[:, :, y0][:, :, :, x0] * (1 - fx) + x[:, :, y0][:, :, :, x1] * fx
    bottom = x[:, :, y1][:, :, :, x0] * (1 - fx) + x[:, :, y1][:, :, :, x1] * fx
    return top * (1 - fy) + bottom * fy


def layer_norm(x, gamma, beta):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + EPS) * gamma + beta


def gelu(x):
    return 0.5 * x * (1 + np.vectorize(math.erf)(x / math.sqrt(2)))


def softmax(x):
    e = np.exp(x - x.max(-1, keepdims=True))
    return e / e.sum(-1, keepdims=True)


# Graph pieces, each with its numpy twin.

def layer_norm_graph(g, x, gamma, beta):
    if g.layernorm == "op":
        return g.node("LayerNormalization", [x, g.const(gamma), g.const(beta)], axis=-1, epsilon=EPS)
    mean = g.node("ReduceMean", [x], axes=[-1], keepdims=1)
    centred = g.node("Sub", [x, mean])
    squared = g.node("Pow", [centred, g.const(np.array(2.0, dtype=np.float32))])
    variance = g.node("ReduceMean", [squared], axes=[-1], keepdims=1)
    shifted = g.node("Add", [variance, g.const(np.array(EPS, dtype=np.float32))])
    deviation = g.node("Sqrt", [shifted])
    normalised = g.node("Div", [centred, deviation])
    scaled = g.node("Mul", [normalised, g.channel_scale(gamma)])
    return g.node("Add", [scaled, g.const(beta)])


def linear_graph(g, x, w, b):
    # PyTorch exports nn.Linear on 3-D input as MatMul with the transposed weight, then Add.
    return g.node("Add", [g.node("MatMul", [x, g.const(w.T.copy())]), g.const(b)])


def block(g, x_name, x, rng):
    c = EMBED
    d = c // HEADS
    p = {
        "g1": (1 + 0.1 * rng.standard_normal(c)).astype(np.float32), "b1": g.weight((c,), 0.1),
        "wqkv": g.weight((3 * c, c), 1 / math.sqrt(c)), "bqkv": g.weight((3 * c,), 0.1),
        "wproj": g.weight((c, c), 1 / math.sqrt(c)), "bproj": g.weight((c,), 0.1),
        "ls1": g.weight((c,), 0.5), "ls2": g.weight((c,), 0.5),
        "g2": (1 + 0.1 * rng.standard_normal(c)).astype(np.float32), "b2": g.weight((c,), 0.1),
        "w1": g.weight((MLP, c), 1 / math.sqrt(c)), "bm1": g.weight((MLP,), 0.1),
        "w2": g.weight((c, MLP), 1 / math.sqrt(MLP)), "bm2": g.weight((c,), 0.1),
    }
    scale = np.float32(d ** -0.5)

    # numpy
    h = layer_norm(x, p["g1"], p["b1"])
    qkv = (h @ p["wqkv"].T + p["bqkv"]).reshape(1, TOKENS, 3, HEADS, d).transpose(2, 0, 3, 1, 4)
    q, k, v = qkv[0] * scale, qkv[1], qkv[2]
    attention = softmax(q @ k.transpose(0, 1, 3, 2))
    a = (attention @ v).transpose(0, 2, 1, 3).reshape(1, TOKENS, c)
    x = x + (a @ p["wproj"].T + p["bproj"]) * p["ls1"]
    h = layer_norm(x, p["g2"], p["b2"])
    m = gelu(h @ p["w1"].T + p["bm1"]) @ p["w2"].T + p["bm2"]
    x = x + m * p["ls2"]

    # graph
    h_name = layer_norm_graph(g, x_name, p["g1"], p["b1"])
    qkv_name = linear_graph(g, h_name, p["wqkv"], p["bqkv"])
    qkv_name = g.node("Reshape", [qkv_name, g.const(np.array([1, TOKENS, 3, HEADS, d], dtype=np.int64))])
    qkv_name = g.node("Transpose", [qkv_name], perm=[2, 0, 3, 1, 4])
    q_name = g.node("Gather", [qkv_name, g.const(np.array(0, dtype=np.int64))], axis=0)
    k_name = g.node("Gather", [qkv_name, g.const(np.array(1, dtype=np.int64))], axis=0)
    v_name = g.node("Gather", [qkv_name, g.const(np.array(2, dtype=np.int64))], axis=0)
    q_name = g.node("Mul", [q_name, g.const(np.array(scale, dtype=np.float32))])
    kt_name = g.node("Transpose", [k_name], perm=[0, 1, 3, 2])
    scores = g.node("Softmax", [g.node("MatMul", [q_name, kt_name])], axis=-1)
    a_name = g.node("Transpose", [g.node("MatMul", [scores, v_name])], perm=[0, 2, 1, 3])
    a_name = g.node("Reshape", [a_name, g.const(np.array([1, TOKENS, c], dtype=np.int64))])
    a_name = g.node("Mul", [linear_graph(g, a_name, p["wproj"], p["bproj"]), g.channel_scale(p["ls1"])])
    x1_name = g.node("Add", [x_name, a_name])
    h_name = layer_norm_graph(g, x1_name, p["g2"], p["b2"])
    m_name = linear_graph(g, h_name, p["w1"], p["bm1"])
    erf = g.node("Erf", [g.node("Div", [m_name, g.const(np.array(math.sqrt(2), dtype=np.float32))])])
    gelu_name = g.node("Mul", [g.node("Mul", [m_name, g.node("Add", [erf, g.const(np.array(1, dtype=np.float32))])]),
                               g.const(np.array(0.5, dtype=np.float32))])
    m_name = g.node("Mul", [linear_graph(g, gelu_name, p["w2"], p["bm2"]), g.channel_scale(p["ls2"])])
    return g.node("Add", [x1_name, m_name]), x


def relu_graph(g, x):
    return g.node("Relu", [x])


def conv_graph(g, x_name, x, out_channels, kernel, stride=1, pad=0, bias=True):
    w = g.weight((out_channels, x.shape[1], kernel, kernel), 1 / math.sqrt(x.shape[1] * kernel * kernel))
    b = g.weight((out_channels,), 0.1) if bias else None
    inputs = [x_name, g.const(w)] + ([g.const(b)] if bias else [])
    name = g.node("Conv", inputs, kernel_shape=[kernel, kernel], strides=[stride, stride], pads=[pad] * 4)
    return name, conv2d(x, w, b, stride, pad)


def residual_unit(g, x_name, x):
    r_name, r = conv_graph(g, relu_graph(g, x_name), np.maximum(x, 0), FEATURES, 3, pad=1)
    r_name, r = conv_graph(g, relu_graph(g, r_name), np.maximum(r, 0), FEATURES, 3, pad=1)
    return g.node("Add", [r_name, x_name]), r + x


def resize_graph(g, x_name, x, oh, ow):
    sizes = g.const(np.array([1, x.shape[1], oh, ow], dtype=np.int64))
    name = g.node("Resize", [x_name, "", "", sizes], mode="linear", coordinate_transformation_mode="align_corners")
    return name, resize_align_corners(x, oh, ow)


def fusion(g, x_name, x, skip, oh, ow):
    if skip is not None:
        res_name, res = residual_unit(g, skip[0], skip[1])
        x_name, x = g.node("Add", [x_name, res_name]), x + res
    x_name, x = residual_unit(g, x_name, x)
    x_name, x = resize_graph(g, x_name, x, oh, ow)
    return conv_graph(g, x_name, x, FEATURES, 1)


def build(layernorm, tile, seed):
    rng = np.random.default_rng(seed)
    g = Builder(rng, layernorm, tile)
    image = rng.standard_normal((1, 3, HEIGHT, WIDTH)).astype(np.float32)

    # Patch embedding, class token, position embedding.
    patch_name, patches = conv_graph(g, "image", image.astype(np.float64), EMBED, PATCH, stride=PATCH)
    flat_name = g.node("Reshape", [patch_name, g.const(np.array([1, EMBED, -1], dtype=np.int64))])
    tokens_name = g.node("Transpose", [flat_name], perm=[0, 2, 1])
    tokens = patches.reshape(1, EMBED, -1).transpose(0, 2, 1)
    cls = g.weight((1, 1, EMBED), 0.5)
    position = g.weight((1, TOKENS, EMBED), 0.5)
    x_name = g.node("Add", [g.node("Concat", [g.const(cls), tokens_name], axis=1), g.const(position)])
    x = np.concatenate([cls, tokens], axis=1) + position

    # The encoder; the head takes every block's output, normalised.
    gamma = (1 + 0.1 * rng.standard_normal(EMBED)).astype(np.float32)
    beta = g.weight((EMBED,), 0.1)
    layers = []
    for _ in range(BLOCKS):
        x_name, x = block(g, x_name, x, rng)
        normed_name = layer_norm_graph(g, x_name, gamma, beta)
        layers.append((normed_name, layer_norm(x, gamma, beta)))

    # Reassemble: tokens without the class token back into maps, projected and resized.
    maps = []
    for index, (name, value) in enumerate(layers):
        patches_name = g.node("Slice", [name, g.const(np.array([1], dtype=np.int64)),
                                        g.const(np.array([TOKENS], dtype=np.int64)),
                                        g.const(np.array([1], dtype=np.int64))])
        grid_name = g.node("Reshape", [g.node("Transpose", [patches_name], perm=[0, 2, 1]),
                                       g.const(np.array([1, EMBED, GRID_H, GRID_W], dtype=np.int64))])
        grid = value[:, 1:, :].transpose(0, 2, 1).reshape(1, EMBED, GRID_H, GRID_W)
        name, grid = conv_graph(g, grid_name, grid, OUT_CHANNELS[index], 1)
        if index < 2:
            stride = 4 if index == 0 else 2
            w = g.weight((OUT_CHANNELS[index], OUT_CHANNELS[index], stride, stride), 0.3)
            b = g.weight((OUT_CHANNELS[index],), 0.1)
            name = g.node("ConvTranspose", [name, g.const(w), g.const(b)], kernel_shape=[stride, stride],
                          strides=[stride, stride])
            grid = conv_transpose2d(grid, w, b, stride)
        elif index == 3:
            name, grid = conv_graph(g, name, grid, OUT_CHANNELS[index], 3, stride=2, pad=1)
        # The scratch convolutions onto the fusion width (no bias).
        maps.append(conv_graph(g, name, grid, FEATURES, 3, pad=1, bias=False))

    # Fusion from the coarsest map up.
    path_name, path = fusion(g, maps[3][0], maps[3][1], None, maps[2][1].shape[2], maps[2][1].shape[3])
    path_name, path = fusion(g, path_name, path, maps[2], maps[1][1].shape[2], maps[1][1].shape[3])
    path_name, path = fusion(g, path_name, path, maps[1], maps[0][1].shape[2], maps[0][1].shape[3])
    path_name, path = fusion(g, path_name, path, maps[0], maps[0][1].shape[2] * 2, maps[0][1].shape[3] * 2)

    # The output head.
    out_name, out = conv_graph(g, path_name, path, HEAD_FEATURES, 3, pad=1)
    out_name, out = resize_graph(g, out_name, out, HEIGHT, WIDTH)
    out_name, out = conv_graph(g, out_name, out, 32, 3, pad=1)
    out_name, out = relu_graph(g, out_name), np.maximum(out, 0)
    out_name, out = conv_graph(g, out_name, out, 1, 1)
    out_name, out = relu_graph(g, out_name), np.maximum(out, 0)
    g.nodes.append(helper.make_node("Reshape", [out_name, g.const(np.array([1, HEIGHT, WIDTH], dtype=np.int64))],
                                    ["depth"]))
    out = out.reshape(1, HEIGHT, WIDTH)

    opset = 17 if layernorm == "op" else 16
    graph = helper.make_graph(
        g.nodes, "vit_dpt_fixture",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, HEIGHT, WIDTH])],
        [helper.make_tensor_value_info("depth", TensorProto.FLOAT, [1, HEIGHT, WIDTH])],
        g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model, image, out.astype(np.float32)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--layernorm", choices=["op", "decomposed"], required=True)
    parser.add_argument("--tile", action="store_true")
    parser.add_argument("--seed", type=int, default=7)
    arguments = parser.parse_args()
    model, image, expected = build(arguments.layernorm, arguments.tile, arguments.seed)
    os.makedirs(arguments.folder, exist_ok=True)
    onnx.save(model, os.path.join(arguments.folder, "model.onnx"))
    image.astype("<f4").tofile(os.path.join(arguments.folder, "input.bin"))
    expected.astype("<f4").tofile(os.path.join(arguments.folder, "expected.bin"))
    with open(os.path.join(arguments.folder, "shape.txt"), "w") as shape:
        shape.write("%d %d %d %d\n%d %d %d\n" % (image.shape + expected.shape))


if __name__ == "__main__":
    main()
