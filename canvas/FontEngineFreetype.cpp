/*
 * Renders glyphs through FreeType for glyph caches that key on the engine's signature, sharing
 * opened faces among every engine in a process-wide table guarded by s_tableMutex. load_font finds
 * a face by name or opens one, closing unused faces past the engine's limit, and counts the engine
 * as a user of it. The size, hinting, flip, transform and resolution setters change only the
 * engine's own state and signature; because the face is shared, ensureCharSize applies the
 * engine's size to it lazily, whenever the face's size stamp shows another engine set its own in
 * between. prepare_glyph loads one glyph and keeps it as bitmap coverage, AGG-rasterised coverage
 * or an integer outline with its bounds and byte size, which write_glyph_to copies out.
 */
#include "canvas/FontEngineFreetype.h"

#include FT_OUTLINE_H

#include <agg_bounding_rect.h>
#include <agg_renderer_scanline.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The arrays below are parallel and indexed by slot; the first m_num_faces slots are in use, kept
// in the order the faces were opened, and every access in this file holds s_tableMutex.
std::mutex FontEngineFreetype::s_tableMutex;
std::atomic<bool> FontEngineFreetype::m_library_initialized{false};
FT_Library FontEngineFreetype::m_library = nullptr;
FT_Face FontEngineFreetype::m_faces[FontEngineFreetype::kFaceTableSize] = {};
std::string FontEngineFreetype::m_face_names[FontEngineFreetype::kFaceTableSize];
unsigned FontEngineFreetype::m_face_users[FontEngineFreetype::kFaceTableSize] = {};
std::uint64_t FontEngineFreetype::m_face_size_stamp[FontEngineFreetype::kFaceTableSize] = {};
unsigned FontEngineFreetype::m_num_faces = 0;
// Stamps start at 1 so that 0 can mean that this engine's size is not on its face.
std::atomic<std::uint64_t> FontEngineFreetype::s_nextSizeStamp{1};

namespace {

// Outline coordinates are stored as 26.6 fixed point shifted left by one bit (the low
// bit carries half of the command), so they must stay within 30 bits.
constexpr double kMaxOutlineCoord = double((1 << 29) - 1) / 64.0;

// Glyph sizes beyond this are not meaningful on a screen and would only make FreeType
// and the rasteriser allocate without bound.
constexpr double kMaxCharSize = 4096.0;

// NaN, zero and negative sizes give 0; others are capped at kMaxCharSize and truncated to 1/64
// units, so 12.5 gives 800.
unsigned sizeTo26Dot6(double v)
{
    if (!(v > 0.0)) {
        return 0;
    }
    return unsigned(std::min(v, kMaxCharSize) * 64.0);
}

agg::int32 encodeCoord(double v, unsigned flagBit)
{
    v = std::max(-kMaxOutlineCoord, std::min(kMaxOutlineCoord, v));
    const auto fixed = static_cast<agg::int32>(std::lround(v * 64.0));
    // Shift as unsigned: the stored value is the two's complement of 2 * fixed.
    return static_cast<agg::int32>((static_cast<std::uint32_t>(fixed) << 1) | (flagBit & 1u));
}

// Clamping to plus or minus 32767 keeps v * 65536 within int32; the bits are returned unsigned for
// %08X, so 1.0 prints 00010000 and -1.0 FFFF0000.
unsigned fixed16(double v)
{
    v = std::max(-32767.0, std::min(32767.0, v));
    return static_cast<unsigned>(static_cast<std::int32_t>(std::lround(v * 65536.0)));
}

// Bounds and size of stored coverage. A glyph without ink (a space) stores nothing: the
// empty storage's sentinel bounds would overflow when a reader offsets them.
template <class Storage> void storedCoverage(const Storage& storage, agg::rect_i& bounds, unsigned& size)
{
    // Empty storage reports min above max; the same inverted rect the constructor uses marks no
    // ink.
    if (storage.min_x() > storage.max_x() || storage.min_y() > storage.max_y()) {
        bounds = agg::rect_i(1, 1, 0, 0);
        size = 0;
        return;
    }
    bounds = agg::rect_i(storage.min_x(), storage.min_y(), storage.max_x(), storage.max_y());
    size = storage.byte_size();
}

} // namespace

// maxFaces is clamped to 1 through kFaceTableSize and is this engine's limit on open faces when it
// opens a new one.
FontEngineFreetype::FontEngineFreetype(unsigned maxFaces)
    : m_change_stamp(0)
    , m_last_error(0)
    , m_face_index(0)
    , m_char_map(FT_ENCODING_NONE)
    , m_height(0)
    , m_width(0)
    , m_hinting(true)
    , m_flip_y(false)
    , m_max_faces(std::max(1u, std::min(maxFaces, kFaceTableSize)))
    , m_cur_face(nullptr)
    , m_size_stamp(0)
    , m_resolution(0)
    , m_glyph_rendering(agg::glyph_ren_native_gray8)
    , m_glyph_index(0)
    , m_data_size(0)
    , m_data_type(agg::glyph_data_invalid)
    , m_bounds(1, 1, 0, 0)
    , m_advance_x(0.0)
    , m_advance_y(0.0)
    , m_outline_vertices(0)
{
    // The unlocked acquire load skips the mutex once the library exists; the second check under
    // the lock lets only one thread call FT_Init_FreeType. A failure leaves the flag false, so a
    // later engine tries again, and this engine's m_last_error holds the error.
    if (!m_library_initialized.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s_tableMutex);
        if (!m_library_initialized.load(std::memory_order_relaxed)) {
            m_last_error = FT_Init_FreeType(&m_library);
            if (m_last_error == 0) {
                m_library_initialized.store(true, std::memory_order_release);
            } else {
                m_library = nullptr;
            }
        }
    }
}

// Only this engine's use of its face is given back; the face stays open in the table until a later
// load_font evicts it.
FontEngineFreetype::~FontEngineFreetype()
{
    std::lock_guard<std::mutex> lock(s_tableMutex);
    releaseSelection();
}

bool FontEngineFreetype::libraryInitialized()
{
    return m_library_initialized.load(std::memory_order_acquire);
}

// These readers copy a value under the lock; the table may change as soon as they return.
unsigned FontEngineFreetype::sharedFaceCount()
{
    std::lock_guard<std::mutex> lock(s_tableMutex);
    return m_num_faces;
}

std::string FontEngineFreetype::sharedFaceName(unsigned index)
{
    std::lock_guard<std::mutex> lock(s_tableMutex);
    return index < m_num_faces ? m_face_names[index] : std::string();
}

unsigned FontEngineFreetype::sharedFaceUsers(unsigned index)
{
    std::lock_guard<std::mutex> lock(s_tableMutex);
    return index < m_num_faces ? m_face_users[index] : 0;
}

// Caller holds s_tableMutex. Lookup is by exact name only, so the face index and memory buffer
// given to a later load_font play no part in it.
int FontEngineFreetype::findFaceLocked(const char* faceName)
{
    if (faceName == nullptr) {
        return -1;
    }
    for (unsigned i = 0; i < m_num_faces; ++i) {
        if (m_face_names[i] == faceName) {
            return int(i);
        }
    }
    return -1;
}

int FontEngineFreetype::find_face(const char* faceName) const
{
    std::lock_guard<std::mutex> lock(s_tableMutex);
    return findFaceLocked(faceName);
}

// Closes the oldest faces that no engine has selected until fewer than `limit` remain
// open. Returns false when the table is still full because every face is in use.
bool FontEngineFreetype::evictUnusedLocked(unsigned limit)
{
    unsigned i = 0;
    // i does not advance after a removal, because the shift moves the next face into slot i. Faces
    // are in opening order, so the oldest unused ones go first.
    while (m_num_faces >= limit && i < m_num_faces) {
        if (m_face_users[i] != 0) {
            ++i;
            continue;
        }
        FT_Done_Face(m_faces[i]);
        for (unsigned j = i + 1; j < m_num_faces; ++j) {
            m_faces[j - 1] = m_faces[j];
            m_face_names[j - 1] = std::move(m_face_names[j]);
            m_face_users[j - 1] = m_face_users[j];
            m_face_size_stamp[j - 1] = m_face_size_stamp[j];
        }
        --m_num_faces;
        m_faces[m_num_faces] = nullptr;
        m_face_names[m_num_faces].clear();
        m_face_users[m_num_faces] = 0;
        m_face_size_stamp[m_num_faces] = 0;
    }
    // The result reports a free slot, not the limit. Example: a limit of 4 with 5 faces all in use
    // leaves the count at 5; the result is true as long as 5 is below kFaceTableSize, and the
    // caller opens a sixth.
    return m_num_faces < kFaceTableSize;
}

// Caller holds s_tableMutex. The user count never drops below zero, and if the face is not in the
// table only the pointer is cleared.
void FontEngineFreetype::releaseSelection()
{
    if (m_cur_face == nullptr) {
        return;
    }
    for (unsigned i = 0; i < m_num_faces; ++i) {
        if (m_faces[i] == m_cur_face) {
            if (m_face_users[i] > 0) {
                --m_face_users[i];
            }
            break;
        }
    }
    m_cur_face = nullptr;
}

// Caller holds s_tableMutex; m_name gets the table's name, which update_signature puts first.
void FontEngineFreetype::selectSlot(unsigned slot)
{
    m_cur_face = m_faces[slot];
    ++m_face_users[slot];
    m_name = m_face_names[slot];
    // The face's character size may belong to another engine; re-apply ours before the
    // next glyph.
    m_size_stamp = 0;
}

// Under the lock it drops the old face, clears the signature and bumps the change stamp before
// selecting, so a failing call leaves the engine with no face and no signature.
bool FontEngineFreetype::load_font(const char* fontName, unsigned faceIndex,
                                   agg::glyph_rendering renType, const char* fontMem,
                                   const long fontMemSize)
{
    if (!m_library_initialized.load(std::memory_order_acquire)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s_tableMutex);
        m_last_error = 0;
        releaseSelection();
        m_name.clear();
        // Until a face is selected, the glyph caches must not keep serving the glyphs of
        // the previous font.
        m_signature.clear();
        ++m_change_stamp;

        const int found = findFaceLocked(fontName);
        if (found >= 0) {
            selectSlot(unsigned(found));
        } else {
            // A null name fails with an invalid-argument error; otherwise unused faces are closed
            // until the count is below m_max_faces.
            if (fontName == nullptr || !evictUnusedLocked(m_max_faces)) {
                // Every slot of the table holds a face that some engine is drawing with.
                m_last_error = fontName == nullptr ? FT_Err_Invalid_Argument : FT_Err_Out_Of_Memory;
                return false;
            }
            // After eviction the count is below kFaceTableSize, so this slot is free.
            const unsigned slot = m_num_faces;
            FT_Face face = nullptr;
            // A memory face reads the caller's buffer directly, so fontMem has to outlive the
            // face, which stays in the table after this engine lets it go.
            if (fontMem != nullptr && fontMemSize > 0) {
                m_last_error = FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(fontMem),
                                                  FT_Long(fontMemSize), FT_Long(faceIndex), &face);
            } else {
                m_last_error = FT_New_Face(m_library, fontName, FT_Long(faceIndex), &face);
            }
            // Nothing is added on failure, and the engine stays without a face.
            if (m_last_error != 0) {
                m_faces[slot] = nullptr;
                m_face_names[slot].clear();
                return false;
            }
            m_faces[slot] = face;
            m_face_names[slot] = fontName;
            m_face_users[slot] = 0;
            m_face_size_stamp[slot] = 0;
            ++m_num_faces;
            selectSlot(slot);
        }
        m_face_index = faceIndex;
    }

    const bool scalable = FT_IS_SCALABLE(m_cur_face);
    // Outline-based modes need a scalable face; bitmap-only faces fall back to the native mode of
    // the same depth. An unknown value keeps the previous mode.
    switch (renType) {
    case agg::glyph_ren_native_mono:
        m_glyph_rendering = agg::glyph_ren_native_mono;
        break;
    case agg::glyph_ren_native_gray8:
        m_glyph_rendering = agg::glyph_ren_native_gray8;
        break;
    case agg::glyph_ren_outline:
        m_glyph_rendering = scalable ? agg::glyph_ren_outline : agg::glyph_ren_native_gray8;
        break;
    case agg::glyph_ren_agg_mono:
        m_glyph_rendering = scalable ? agg::glyph_ren_agg_mono : agg::glyph_ren_native_mono;
        break;
    case agg::glyph_ren_agg_gray8:
        m_glyph_rendering = scalable ? agg::glyph_ren_agg_gray8 : agg::glyph_ren_native_gray8;
        break;
    default:
        break;
    }
    update_signature();
    return true;
}

bool FontEngineFreetype::attach(const char* fileName)
{
    if (m_cur_face == nullptr) {
        return false;
    }
    m_last_error = FT_Attach_File(m_cur_face, fileName);
    return m_last_error == 0;
}

unsigned FontEngineFreetype::num_faces() const
{
    return m_cur_face ? unsigned(m_cur_face->num_faces) : 0;
}

bool FontEngineFreetype::char_map(FT_Encoding map)
{
    if (m_cur_face == nullptr) {
        return false;
    }
    m_last_error = FT_Select_Charmap(m_cur_face, map);
    if (m_last_error == 0) {
        m_char_map = map;
        update_signature();
        return true;
    }
    return false;
}

// The size only changes this engine: the shared face gets it when this engine next
// prepares a glyph (ensureCharSize), which callers do under their font lock. Setting it on
// the face here would reach FreeType from threads that rescale their paints without that
// lock while another thread loads glyphs from the same face.
bool FontEngineFreetype::height(double h)
{
    const unsigned size = sizeTo26Dot6(h);
    // Paints put their size back before every measurement; an unchanged size keeps the
    // glyph caches.
    if (size == m_height && m_cur_face) {
        return true;
    }
    m_height = size;
    return sizeChanged();
}

bool FontEngineFreetype::width(double w)
{
    const unsigned size = sizeTo26Dot6(w);
    if (size == m_width && m_cur_face) {
        return true;
    }
    m_width = size;
    return sizeChanged();
}

bool FontEngineFreetype::sizeChanged()
{
    if (m_cur_face == nullptr) {
        return false;
    }
    // A zero stamp makes the next ensureCharSize apply this engine's size.
    m_size_stamp = 0;
    update_signature();
    return true;
}

void FontEngineFreetype::hinting(bool h)
{
    m_hinting = h;
    if (m_cur_face) {
        update_signature();
    }
}

void FontEngineFreetype::flip_y(bool f)
{
    m_flip_y = f;
    if (m_cur_face) {
        update_signature();
    }
}

void FontEngineFreetype::transform(const agg::trans_affine& affine)
{
    m_affine = affine;
    if (m_cur_face) {
        update_signature();
    }
}

void FontEngineFreetype::resolution(unsigned dpi)
{
    m_resolution = int(dpi);
    sizeChanged();
}

// Face values are in font units; they are scaled by height() over the face's line height, and a
// face with zero line height gives 0.
double FontEngineFreetype::ascender() const
{
    if (m_cur_face && m_cur_face->height != 0) {
        return m_cur_face->ascender * height() / m_cur_face->height;
    }
    return 0.0;
}

double FontEngineFreetype::descender() const
{
    if (m_cur_face && m_cur_face->height != 0) {
        return m_cur_face->descender * height() / m_cur_face->height;
    }
    return 0.0;
}

// With a resolution the 26.6 sizes go to FreeType at that dpi; without one whole pixels are used,
// so 800 (12.5) becomes 12. The FreeType call runs outside s_tableMutex; the lock is taken only to
// record the stamp in the table.
void FontEngineFreetype::applyCharSize()
{
    if (m_resolution) {
        m_last_error = FT_Set_Char_Size(m_cur_face, FT_F26Dot6(m_width), FT_F26Dot6(m_height),
                                        FT_UInt(m_resolution), FT_UInt(m_resolution));
    } else {
        m_last_error = FT_Set_Pixel_Sizes(m_cur_face, m_width >> 6, m_height >> 6);
    }
    // Faces are shared: remember that the face now carries this engine's size, so
    // that glyphs are not prepared at a size another engine set in between.
    m_size_stamp = s_nextSizeStamp.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(s_tableMutex);
    for (unsigned i = 0; i < m_num_faces; ++i) {
        if (m_faces[i] == m_cur_face) {
            m_face_size_stamp[i] = m_size_stamp;
            break;
        }
    }
}

// The size is current only when the face's stamp still equals the one this engine last set; a zero
// stamp, or one another engine has overwritten, makes it apply its size again. Returns false only
// without a face.
bool FontEngineFreetype::ensureCharSize()
{
    if (m_cur_face == nullptr) {
        return false;
    }
    bool current = false;
    if (m_size_stamp != 0) {
        std::lock_guard<std::mutex> lock(s_tableMutex);
        for (unsigned i = 0; i < m_num_faces; ++i) {
            if (m_faces[i] == m_cur_face) {
                current = m_face_size_stamp[i] == m_size_stamp;
                break;
            }
        }
    }
    if (!current) {
        applyCharSize();
    }
    return true;
}

// Builds a string of every setting that changes glyph output, so caches keyed on it do not mix
// glyphs made with different settings. Without a face or name the signature is left as is.
void FontEngineFreetype::update_signature()
{
    if (m_cur_face == nullptr || m_name.empty()) {
        return;
    }
    unsigned gammaHash = 0;
    // The gamma table enters as a hash over all aa_scale entries.
    for (unsigned i = 0; i < agg::rasterizer_scanline_aa<>::aa_scale; ++i) {
        gammaHash = gammaHash * 31u + m_rasterizer.apply_gamma(i);
    }
    char buf[160];
    std::snprintf(buf, sizeof(buf), ",%u,%d,%d,%d:%dx%d,%d,%d,%08X", unsigned(m_char_map),
                  int(m_face_index), int(m_glyph_rendering), m_resolution, int(m_height), int(m_width),
                  int(m_hinting), int(m_flip_y), gammaHash);
    m_signature = m_name;
    m_signature += buf;
    // The transform only reaches glyphs in the outline-based modes, so only they add its six
    // terms, each as 16.16 fixed point.
    if (m_glyph_rendering == agg::glyph_ren_outline || m_glyph_rendering == agg::glyph_ren_agg_mono ||
        m_glyph_rendering == agg::glyph_ren_agg_gray8) {
        double m[6];
        m_affine.store_to(m);
        char mbuf[100];
        std::snprintf(mbuf, sizeof(mbuf), ",%08X%08X%08X%08X%08X%08X",
                      fixed16(m[0]), fixed16(m[1]), fixed16(m[2]), fixed16(m[3]), fixed16(m[4]),
                      fixed16(m[5]));
        m_signature += mbuf;
    }
    ++m_change_stamp;
}

// Flips before the transform, then packs the 2-bit command into the low bits of x and y: curve3
// (2) sets only y's bit, curve4 (3) both. Each vertex adds 8 bytes.
void FontEngineFreetype::appendVertex(double x, double y, unsigned cmd)
{
    if (m_flip_y) {
        y = -y;
    }
    m_affine.transform(&x, &y);
    const agg::int32 words[2] = {encodeCoord(x, cmd & 1u), encodeCoord(y, cmd >> 1)};
    const auto* bytes = reinterpret_cast<const agg::int8u*>(words);
    m_outline.insert(m_outline.end(), bytes, bytes + sizeof(words));
    ++m_outline_vertices;
}

void FontEngineFreetype::decomposeOutline(const FT_Outline& outline)
{
    m_outline.clear();
    m_outline_vertices = 0;

    // Command codes of agg::vertex_integer.
    enum { kMoveTo = 0, kLineTo = 1, kCurve3 = 2, kCurve4 = 3 };
    FT_Outline_Funcs funcs;
    // FreeType hands positions in 26.6 units; dividing by 64 gives pixels.
    funcs.move_to = [](const FT_Vector* to, void* user) -> int {
        static_cast<FontEngineFreetype*>(user)->appendVertex(to->x / 64.0, to->y / 64.0, kMoveTo);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) -> int {
        static_cast<FontEngineFreetype*>(user)->appendVertex(to->x / 64.0, to->y / 64.0, kLineTo);
        return 0;
    };
    // A conic's control point and end point both carry the curve3 command, as a cubic's three
    // points carry curve4.
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) -> int {
        auto* self = static_cast<FontEngineFreetype*>(user);
        self->appendVertex(control->x / 64.0, control->y / 64.0, kCurve3);
        self->appendVertex(to->x / 64.0, to->y / 64.0, kCurve3);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) -> int {
        auto* self = static_cast<FontEngineFreetype*>(user);
        self->appendVertex(c1->x / 64.0, c1->y / 64.0, kCurve4);
        self->appendVertex(c2->x / 64.0, c2->y / 64.0, kCurve4);
        self->appendVertex(to->x / 64.0, to->y / 64.0, kCurve4);
        return 0;
    };
    // Zero shift and delta pass coordinates through unchanged.
    funcs.shift = 0;
    funcs.delta = 0;
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, this);
}

// Coverage rows of a FreeType bitmap; row 0 is the top row, placed at y (flipped or not).
void FontEngineFreetype::decomposeBitmapGray8(const FT_Bitmap& bitmap, int x, int y)
{
    m_scanlines_aa.prepare();
    const int rows = int(bitmap.rows);
    const int cols = int(bitmap.width);
    if (rows <= 0 || cols <= 0 || bitmap.buffer == nullptr) {
        return;
    }
    // Row r starts pitch bytes after row r - 1; each nonzero coverage byte becomes one cell
    // through the rasteriser's gamma, and rows with no ink are skipped.
    m_scanline_aa.reset(x, x + cols);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
        m_scanline_aa.reset_spans();
        for (int c = 0; c < cols; ++c) {
            if (src[c]) {
                m_scanline_aa.add_cell(x + c, m_rasterizer.apply_gamma(src[c]));
            }
        }
        if (m_scanline_aa.num_spans()) {
            // Unflipped, row 0 lands at y - 1 and later rows go down in y; flipped, they go up
            // from y.
            m_scanline_aa.finalize(m_flip_y ? y + r : y - 1 - r);
            m_scanlines_aa.render(m_scanline_aa);
        }
    }
}

void FontEngineFreetype::decomposeBitmapMono(const FT_Bitmap& bitmap, int x, int y)
{
    m_scanlines_bin.prepare();
    const int rows = int(bitmap.rows);
    const int cols = int(bitmap.width);
    if (rows <= 0 || cols <= 0 || bitmap.buffer == nullptr) {
        return;
    }
    m_scanline_bin.reset(x, x + cols);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
        m_scanline_bin.reset_spans();
        for (int c = 0; c < cols; ++c) {
            // Mono bitmaps pack eight pixels per byte, the leftmost in the high bit.
            if (src[c >> 3] & (0x80u >> (c & 7))) {
                m_scanline_bin.add_cell(x + c, agg::cover_full);
            }
        }
        if (m_scanline_bin.num_spans()) {
            m_scanline_bin.finalize(m_flip_y ? y + r : y - 1 - r);
            m_scanlines_bin.render(m_scanline_bin);
        }
    }
}

// Applies this engine's size to the shared face first, then loads the glyph hinted or not and
// keeps the result in the form the rendering mode asks for.
bool FontEngineFreetype::prepare_glyph(unsigned glyphCode)
{
    if (!ensureCharSize()) {
        return false;
    }
    // A character the font lacks gets glyph 0, the font's own missing-glyph shape, so
    // that a label shows that something is there (the Unifont setting covers the other
    // scripts).
    m_glyph_index = FT_Get_Char_Index(m_cur_face, FT_ULong(glyphCode));
    m_last_error = FT_Load_Glyph(m_cur_face, m_glyph_index, m_hinting ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
    if (m_last_error != 0) {
        return false;
    }
    FT_GlyphSlot slot = m_cur_face->glyph;
    m_advance_x = slot->advance.x / 64.0;
    m_advance_y = slot->advance.y / 64.0;

    switch (m_glyph_rendering) {
    case agg::glyph_ren_native_mono:
    case agg::glyph_ren_native_gray8: {
        const bool mono = m_glyph_rendering == agg::glyph_ren_native_mono;
        m_last_error = FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        if (m_last_error != 0) {
            return false;
        }
        const int x = slot->bitmap_left;
        // Flipped, the bitmap's top edge goes to negative y.
        const int y = m_flip_y ? -slot->bitmap_top : slot->bitmap_top;
        if (mono) {
            decomposeBitmapMono(slot->bitmap, x, y);
            storedCoverage(m_scanlines_bin, m_bounds, m_data_size);
            m_data_type = agg::glyph_data_mono;
        } else {
            decomposeBitmapGray8(slot->bitmap, x, y);
            storedCoverage(m_scanlines_aa, m_bounds, m_data_size);
            m_data_type = agg::glyph_data_gray8;
        }
        return true;
    }
    case agg::glyph_ren_outline:
    case agg::glyph_ren_agg_mono:
    case agg::glyph_ren_agg_gray8: {
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
            m_last_error = FT_Err_Invalid_Glyph_Format;
            return false;
        }
        decomposeOutline(slot->outline);
        // Outline modes transform the glyph, so the advance gets the transform's linear part too.
        m_affine.transform_2x2(&m_advance_x, &m_advance_y);

        path_adaptor_type adaptor;
        adaptor.init(m_outline.data(), unsigned(m_outline.size()), 0.0, 0.0);
        agg::conv_curve<path_adaptor_type> curves(adaptor);
        // A scale of 4 flattens curves finer than the default.
        curves.approximation_scale(4.0);

        if (m_glyph_rendering == agg::glyph_ren_outline) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // Bounds are rounded outward to whole pixels; an outline with no vertices gets the
            // empty rect.
            if (m_outline_vertices > 0 && agg::bounding_rect_single(curves, 0, &x1, &y1, &x2, &y2)) {
                m_bounds = agg::rect_i(int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)),
                                       int(std::ceil(y2)));
            } else {
                m_bounds = agg::rect_i(1, 1, 0, 0);
            }
            m_data_size = unsigned(m_outline.size());
            m_data_type = agg::glyph_data_outline;
            return true;
        }

        m_rasterizer.reset();
        // With no vertices the rasteriser stays empty and storedCoverage records no ink.
        if (m_outline_vertices > 0) {
            m_rasterizer.add_path(curves);
        }
        if (m_glyph_rendering == agg::glyph_ren_agg_mono) {
            m_scanlines_bin.prepare();
            agg::render_scanlines(m_rasterizer, m_scanline_bin, m_scanlines_bin);
            storedCoverage(m_scanlines_bin, m_bounds, m_data_size);
            m_data_type = agg::glyph_data_mono;
        } else {
            m_scanlines_aa.prepare();
            agg::render_scanlines(m_rasterizer, m_scanline_aa, m_scanlines_aa);
            storedCoverage(m_scanlines_aa, m_bounds, m_data_size);
            m_data_type = agg::glyph_data_gray8;
        }
        return true;
    }
    }
    return false;
}

// The caller's buffer must hold m_data_size bytes from the last prepare_glyph; a zero size writes
// nothing.
void FontEngineFreetype::write_glyph_to(agg::int8u* data) const
{
    if (data == nullptr || m_data_size == 0) {
        return;
    }
    switch (m_data_type) {
    case agg::glyph_data_mono:
        m_scanlines_bin.serialize(data);
        break;
    case agg::glyph_data_gray8:
        m_scanlines_aa.serialize(data);
        break;
    case agg::glyph_data_outline:
        std::memcpy(data, m_outline.data(), m_outline.size());
        break;
    default:
        break;
    }
}

// first and second go to FT_Get_Kerning as glyph indices, and 0 is ruled out. The size is applied
// first so the kerning is scaled for this engine; the pixel offset is transformed in outline modes
// only and added to *x and *y.
bool FontEngineFreetype::add_kerning(unsigned first, unsigned second, double* x, double* y)
{
    if (m_cur_face == nullptr || first == 0 || second == 0 || !FT_HAS_KERNING(m_cur_face)) {
        return false;
    }
    ensureCharSize();
    FT_Vector delta;
    if (FT_Get_Kerning(m_cur_face, first, second, FT_KERNING_DEFAULT, &delta) != 0) {
        return false;
    }
    double dx = delta.x / 64.0;
    double dy = delta.y / 64.0;
    if (m_glyph_rendering == agg::glyph_ren_outline || m_glyph_rendering == agg::glyph_ren_agg_mono ||
        m_glyph_rendering == agg::glyph_ren_agg_gray8) {
        m_affine.transform_2x2(&dx, &dy);
    }
    *x += dx;
    *y += dy;
    return true;
}
