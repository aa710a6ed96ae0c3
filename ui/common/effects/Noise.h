#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace lumo {

enum class NoiseShape {
    Unset = 0,
    circle,
    square,
    triangle,
};

// One grain: its colour, shape and edge length, and the square it is drawn
// in (top-left corner `position`).
struct NoisePoint {
    QColor color;
    NoiseShape shape = NoiseShape::Unset;
    double size = 0;
    QPointF position;
    QRectF rect;
};

// A random source for grain positions: a number drawn uniformly from the
// closed interval [low, high] (both ends possible).
using NoiseRandomSource = std::function<double(double low, double high)>;

// The description of a film-grain layer: many tiny shapes of one colour at
// random positions. With A = trunc(W x H / size) and N = trunc(density x A), a
// W x H area gets N + 1 grains whose top-left corners lie in
// [size, W - size] x [size, H - size].
struct Noise {
    static constexpr double kDefaultDensity = 0.01;
    static constexpr double kDefaultSize = 0.6;
    static constexpr NoiseShape kDefaultShape = NoiseShape::square;
    // Caps the grains of one drawing, so an absurd density or size cannot
    // exhaust memory.
    static constexpr std::size_t kMaximumGrainCount = 2'000'000;
    // White at opacity 0.06.
    static QColor defaultColor();

    // Draws from Qt's global generator.
    static NoiseRandomSource systemRandomSource();

    // The grain count for a W x H area (N + 1), or nothing when no grain can
    // be placed: W or H below 2 x size, size or density not a positive finite
    // number (density 0 still gives one grain), or W, H not finite.
    std::optional<std::size_t> grainCount(double width, double height) const;

    // The grains for a W x H area, drawn afresh from `random`; empty whenever
    // grainCount() gives nothing.
    std::vector<NoisePoint> generatePoints(double width, double height, const NoiseRandomSource& random) const;
    std::vector<NoisePoint> generatePoints(double width, double height) const;

    // One path holding every grain's shape: the inscribed ellipse, the square,
    // or a triangle from the top centre to the bottom corners.
    static QPainterPath pathFor(const std::vector<NoisePoint>& points);

    std::optional<std::vector<NoisePoint>> noisePoints;  // kept for callers; drawing ignores it
    double density = kDefaultDensity;
    double size = kDefaultSize;
    QColor color = defaultColor();
    NoiseShape shape = kDefaultShape;
};

}  // namespace lumo
