#pragma once
// An image as records carry it: premultiplied BGRA, 8 bits a channel, the top row first, rows
// `bytesPerRow` apart (at least width × 4; any padding at a row's end is not part of the image).
// The bytes are shared and immutable: copying a Bitmap copies a pointer, so a Bitmap can travel
// between threads and into several records freely. To change an image, build a new one.
//
// On little-endian machines these bytes are what QImage::Format_ARGB32_Premultiplied holds, so a
// QImage can wrap data() without copying (keep the Bitmap alive as long as the QImage).
//
// Equality compares content: same width and height and the same pixel bytes row by row (padding is
// ignored, so two Bitmaps with different bytesPerRow may be equal). An empty Bitmap (no bytes) has
// width and height 0.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace korvel {

struct BGRA {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const BGRA&, const BGRA&) = default;
};

class Bitmap {
public:
    Bitmap() = default;

    // Takes `bytes` (at least bytesPerRow × height of them); bytesPerRow 0 means width × 4.
    Bitmap(int width, int height, std::vector<std::uint8_t> bytes, int bytesPerRow = 0)
        : m_width(width), m_height(height), m_bytesPerRow(bytesPerRow == 0 ? width * 4 : bytesPerRow)
    {
        assert(width >= 0 && height >= 0);
        assert(m_bytesPerRow >= width * 4);
        assert(bytes.size() >= static_cast<std::size_t>(m_bytesPerRow) * static_cast<std::size_t>(height));
        m_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    }

    // A width × height image of one premultiplied colour.
    static Bitmap filled(int width, int height, BGRA colour)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = colour.b;
            bytes[i + 1] = colour.g;
            bytes[i + 2] = colour.r;
            bytes[i + 3] = colour.a;
        }
        return Bitmap(width, height, std::move(bytes));
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_bytesPerRow; }
    bool isEmpty() const { return !m_bytes || m_width == 0 || m_height == 0; }

    // The shared bytes (null for an empty Bitmap).
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes() const { return m_bytes; }
    const std::uint8_t* data() const { return m_bytes ? m_bytes->data() : nullptr; }
    const std::uint8_t* row(int y) const
    {
        assert(y >= 0 && y < m_height);
        return data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_bytesPerRow);
    }

    // The premultiplied pixel at column x, row y (0, 0 is the top-left corner).
    BGRA pixel(int x, int y) const
    {
        assert(x >= 0 && x < m_width);
        const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    friend bool operator==(const Bitmap& a, const Bitmap& b)
    {
        if (a.m_width != b.m_width || a.m_height != b.m_height)
            return false;
        if (a.m_bytes == b.m_bytes && a.m_bytesPerRow == b.m_bytesPerRow)
            return true;
        const std::size_t rowBytes = static_cast<std::size_t>(a.m_width) * 4;
        if (rowBytes == 0)
            return true;
        for (int y = 0; y < a.m_height; ++y)
            if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0)
                return false;
        return true;
    }

private:
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerRow = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

} // namespace korvel
