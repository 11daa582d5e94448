#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <agg_basics.h>
#include <agg_conv_curve.h>
#include <agg_font_cache_manager.h>
#include <agg_path_storage_integer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_storage_bin.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include "canvas/AggCellSort.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// FreeType glyph source for agg::font_cache_manager. Unlike a per-engine font engine,
// the FreeType library and the open faces belong to the whole process: every surface
// owns an engine, and a map viewer has hundreds of surfaces, but each font file is
// opened once and shared.
//
// The member names follow the interface that agg::font_cache_manager calls.
//
// Threads: constructing and destroying engines, loading fonts and setting an engine's
// size (height, width, resolution) may happen on any thread: the size is only stored and
// reaches the shared face when this engine next prepares a glyph. Everything that
// touches a shared face's glyphs or character size (prepare_glyph, add_kerning, ...)
// must run under the caller's font lock, because the faces themselves are shared.
class FontEngineFreetype {
public:
    typedef agg::serialized_integer_path_adaptor<agg::int32, 6> path_adaptor_type;
    typedef agg::serialized_scanlines_adaptor_aa<agg::int8u> gray8_adaptor_type;
    typedef agg::serialized_scanlines_adaptor_bin mono_adaptor_type;
    typedef agg::scanline_storage_aa8 scanlines_aa_type;
    typedef agg::scanline_storage_bin scanlines_bin_type;

    // Size of the process-wide face table; an engine's own limit is clamped to it.
    static constexpr unsigned kFaceTableSize = 100;

    explicit FontEngineFreetype(unsigned maxFaces = 32);
    ~FontEngineFreetype();

    FontEngineFreetype(const FontEngineFreetype&) = delete;
    FontEngineFreetype& operator=(const FontEngineFreetype&) = delete;

    void resolution(unsigned dpi);
    // Selects the font file, opening it only when no engine has opened it before.
    // A face that some engine has selected is never closed to make room.
    bool load_font(const char* fontName, unsigned faceIndex, agg::glyph_rendering renType,
                   const char* fontMem = nullptr, const long fontMemSize = 0);
    bool attach(const char* fileName);
    bool char_map(FT_Encoding map);
    bool height(double h);
    bool width(double w);
    void hinting(bool h);
    void flip_y(bool f);
    void transform(const agg::trans_affine& affine);

    template <class GammaF> void gamma(const GammaF& f)
    {
        m_rasterizer.gamma(f);
        update_signature();
    }

    int last_error() const { return m_last_error; }
    unsigned resolution() const { return m_resolution; }
    const char* name() const { return m_name.c_str(); }
    unsigned num_faces() const;
    FT_Encoding char_map() const { return m_char_map; }
    double height() const { return double(m_height) / 64.0; }
    double width() const { return double(m_width) / 64.0; }
    double ascender() const;
    double descender() const;
    bool hinting() const { return m_hinting; }
    bool flip_y() const { return m_flip_y; }
    agg::glyph_rendering glyph_rendering() const { return m_glyph_rendering; }
    bool has_face() const { return m_cur_face != nullptr; }

    // Interface of agg::font_cache_manager.
    const char* font_signature() const { return m_signature.c_str(); }
    int change_stamp() const { return m_change_stamp; }
    bool prepare_glyph(unsigned glyphCode);
    unsigned glyph_index() const { return m_glyph_index; }
    unsigned data_size() const { return m_data_size; }
    agg::glyph_data_type data_type() const { return m_data_type; }
    const agg::rect_i& bounds() const { return m_bounds; }
    double advance_x() const { return m_advance_x; }
    double advance_y() const { return m_advance_y; }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned first, unsigned second, double* x, double* y);

    // Index of the shared face opened from exactly this file name, or -1.
    int find_face(const char* faceName) const;

    // Views of the process-wide state, for diagnostics and tests.
    static bool libraryInitialized();
    static unsigned sharedFaceCount();
    static std::string sharedFaceName(unsigned index);
    static unsigned sharedFaceUsers(unsigned index);

private:
    void releaseSelection();
    void selectSlot(unsigned slot);
    // Marks the engine's size as not yet on the face and renews the signature.
    bool sizeChanged();
    // Puts this engine's size on the shared face when another size is on it.
    bool ensureCharSize();
    void applyCharSize();
    void update_signature();
    void decomposeOutline(const FT_Outline& outline);
    void appendVertex(double x, double y, unsigned cmd);
    void decomposeBitmapGray8(const FT_Bitmap& bitmap, int x, int y);
    void decomposeBitmapMono(const FT_Bitmap& bitmap, int x, int y);

    static int findFaceLocked(const char* faceName);
    static bool evictUnusedLocked(unsigned limit);

    // Process-wide state: the library, created once, and the table of open faces,
    // oldest first, with the number of engines that have each face selected.
    static std::mutex s_tableMutex;
    static std::atomic<bool> m_library_initialized;
    static FT_Library m_library;
    static FT_Face m_faces[kFaceTableSize];
    static std::string m_face_names[kFaceTableSize];
    static unsigned m_face_users[kFaceTableSize];
    static std::uint64_t m_face_size_stamp[kFaceTableSize];
    static unsigned m_num_faces;
    static std::atomic<std::uint64_t> s_nextSizeStamp;

    int m_change_stamp;
    int m_last_error;
    std::string m_name;
    unsigned m_face_index;
    FT_Encoding m_char_map;
    std::string m_signature;
    unsigned m_height;
    unsigned m_width;
    bool m_hinting;
    bool m_flip_y;
    unsigned m_max_faces;
    FT_Face m_cur_face;
    std::uint64_t m_size_stamp;
    int m_resolution;
    agg::glyph_rendering m_glyph_rendering;
    unsigned m_glyph_index;
    unsigned m_data_size;
    agg::glyph_data_type m_data_type;
    agg::rect_i m_bounds;
    double m_advance_x;
    double m_advance_y;
    agg::trans_affine m_affine;

    // Outline of the glyph being prepared, already in the serialized form of
    // path_adaptor_type (two 32-bit words per vertex).
    std::vector<agg::int8u> m_outline;
    unsigned m_outline_vertices;
    agg::scanline_u8 m_scanline_aa;
    agg::scanline_bin m_scanline_bin;
    scanlines_aa_type m_scanlines_aa;
    scanlines_bin_type m_scanlines_bin;
    agg::rasterizer_scanline_aa<> m_rasterizer;
};
