#!/usr/bin/python3
"""Writes a small ONNX model with the depth model's contract for the tests.

Input "image": float32 [1, 3, 392, 518], normalised RGB. Output (by default
"depth"): float32 [1, 392, 518] (or [1, 1, 392, 518] with --rank 4), equal to

    luma(x, y) + row_step * y

where luma is 0.299 R + 0.587 G + 0.114 B of the un-normalised RGB (0 to 1),
averaged over a 3x3 neighbourhood (zero padding), so known pixels give known
values. Fixed weights, opset 11, which OpenCV 4.6 reads.
"""
import argparse

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

WIDTH = 518
HEIGHT = 392
MEAN = np.array([0.485, 0.456, 0.406], dtype=np.float32)
STD = np.array([0.229, 0.224, 0.225], dtype=np.float32)
LUMA = np.array([0.299, 0.587, 0.114], dtype=np.float32)


def build(input_name, output_name, rank, row_step):
    # Luma of the un-normalised input: sum_c LUMA[c] * (x_c * STD[c] + MEAN[c]).
    luma_weights = (LUMA * STD).reshape(1, 3, 1, 1).astype(np.float32)
    luma_bias = np.array([float(np.sum(LUMA * MEAN))], dtype=np.float32)
    blur_weights = np.full((1, 1, 3, 3), 1.0 / 9.0, dtype=np.float32)
    blur_bias = np.zeros(1, dtype=np.float32)
    rows = (np.arange(HEIGHT, dtype=np.float32) * row_step).reshape(1, 1, HEIGHT, 1)
    gradient = np.repeat(rows, WIDTH, axis=3).astype(np.float32)
    shape = [1, HEIGHT, WIDTH] if rank == 3 else [1, 1, HEIGHT, WIDTH]

    initializers = [
        numpy_helper.from_array(luma_weights, "luma_w"),
        numpy_helper.from_array(luma_bias, "luma_b"),
        numpy_helper.from_array(blur_weights, "blur_w"),
        numpy_helper.from_array(blur_bias, "blur_b"),
        numpy_helper.from_array(gradient, "gradient"),
        numpy_helper.from_array(np.array(shape, dtype=np.int64), "out_shape"),
    ]
    nodes = [
        helper.make_node("Conv", [input_name, "luma_w", "luma_b"], ["luma"], kernel_shape=[1, 1]),
        helper.make_node("Conv", ["luma", "blur_w", "blur_b"], ["blurred"], kernel_shape=[3, 3],
                         pads=[1, 1, 1, 1]),
        helper.make_node("Add", ["blurred", "gradient"], ["summed"]),
        helper.make_node("Reshape", ["summed", "out_shape"], [output_name]),
    ]
    graph = helper.make_graph(
        nodes, "depth_fixture",
        [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, [1, 3, HEIGHT, WIDTH])],
        [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, shape)],
        initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 6
    onnx.checker.check_model(model)
    return model


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--input-name", default="image")
    parser.add_argument("--output-name", default="depth")
    parser.add_argument("--rank", type=int, choices=[3, 4], default=3)
    parser.add_argument("--row-step", type=float, default=0.001)
    arguments = parser.parse_args()
    model = build(arguments.input_name, arguments.output_name, arguments.rank, arguments.row_step)
    onnx.save(model, arguments.output)


if __name__ == "__main__":
    main()
