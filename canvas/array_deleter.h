#pragma once

namespace MapGenerator {

// Deleter for arrays held by std::shared_ptr<T>.
template <typename T>
struct array_deleter {
    void operator()(const T* p) const { delete[] p; }
};

} // namespace MapGenerator
