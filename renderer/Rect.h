#pragma once

namespace MapGenerator {

// An axis-parallel rectangle; y grows downwards.
template <typename T>
class Rect {
public:
    Rect() = default;
    Rect(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}

    T width() const { return right - left; }
    T height() const { return bottom - top; }

    T left = T();
    T top = T();
    T right = T();
    T bottom = T();
};

} // namespace MapGenerator
