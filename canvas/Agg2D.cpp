/*
 * Implements a 2-D drawing surface over AGG. A path is built in m_path, passed through curve,
 * dash, stroke and transform converters into a single scanline rasteriser, and rendered into an
 * attached RGBA buffer. The renderer is either the plain alpha-blending one or the compositing
 * one, chosen by the blend mode. Colours, gradients, line attributes and the world-to-device
 * transform are state read by each draw call, so they must be set before the shape is drawn.
 * Coordinates are clamped at several points to keep the rasteriser's fixed-point integers from
 * overflowing, and dashed strokes are charged against m_dashAllowance.
 */
#include "canvas/Agg2D.h"

#include "canvas/Agg2DRenderer.h"
#include "canvas/pattern_src_brightness_to_alpha_rgba8.h"

#include <agg_bezier_arc.h>
#include <agg_image_accessors.h>
#include <agg_pattern_filters_rgba.h>
#include <agg_rasterizer_outline_aa.h>
#include <agg_renderer_outline_image.h>
#include <agg_rounded_rect.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_pattern_rgba.h>
#include <agg_trans_viewport.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Device coordinates beyond this cannot touch any buffer; clip boxes and positions
// are kept inside it so that the fixed-point arithmetic of the rasterisers (1/256
// pixel in 32-bit integers) never overflows.
constexpr double kSafeCoord = double(1 << 22);

// Pattern strokes walk their lines in 1/256 pixel integers with products of
// coordinates; their geometry is cut to this box first.
constexpr double kSafePatternCoord = double(1 << 19);

// NaN maps to 0 and every other value to [-limit, limit]; clampCoord(1e30, 4194304) gives 4194304,
// and infinities clamp the same way.
double clampCoord(double v, double limit)
{
    if (std::isnan(v)) {
        return 0.0;
    }
    return std::max(-limit, std::min(limit, v));
}

int truncToInt(double v)
{
    // Clamping first keeps the int conversion defined: 1e20 truncates to 4194304 instead of
    // overflowing int.
    return int(std::trunc(clampCoord(v, kSafeCoord)));
}

bool isSafePosition(double x, double y)
{
    // The bounds are strict. NaN fails both comparisons and so counts as unsafe.
    return std::fabs(x) < kSafeCoord && std::fabs(y) < kSafeCoord;
}

// Coverage table of the rasteriser: (i / 255)^gamma scaled by the master alpha.
struct CoverageGamma {
    double gamma;
    double alpha;
    double operator()(double x) const
    {
        // x is the coverage in 0..1. Gamma 2 with alpha 0.5 maps coverage 0.5 to 0.125, and the
        // result is clipped to 0..1 so an alpha above 1 cannot push coverage past full.
        const double v = std::pow(x, gamma) * alpha;
        if (v > 1.0) {
            return 1.0;
        }
        return v > 0.0 ? v : 0.0;
    }
};

// Vertices as the rasteriser may take them: a coordinate that is not a number or beyond
// any meaning (a broken width or transformation) would otherwise reach the rasteriser's
// integer arithmetic through its clipper.
template <class VertexSource> class FiniteVertices {
public:
    explicit FiniteVertices(VertexSource& source)
        : m_source(source)
    {
    }
    void rewind(unsigned pathId) { m_source.rewind(pathId); }
    unsigned vertex(double* x, double* y)
    {
        // Only real vertices are limited; commands such as close or stop pass through unchanged.
        const unsigned cmd = m_source.vertex(x, y);
        if (agg::is_vertex(cmd)) {
            *x = limit(*x);
            *y = limit(*y);
        }
        return cmd;
    }

private:
    static double limit(double v)
    {
        constexpr double kLimit = 1e150;
        // NaN becomes 0 and magnitudes are capped at 1e150, so an infinite vertex reaches the
        // clipper as a large finite one.
        if (std::isnan(v)) {
            return 0.0;
        }
        return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v);
    }
    VertexSource& m_source;
};

template <class Rasterizer, class VertexSource> void addFinitePath(Rasterizer& ras, VertexSource& vs)
{
    // Every path the rasteriser takes through this wrapper has its vertices made finite first.
    FiniteVertices<VertexSource> finite(vs);
    ras.add_path(finite);
}

} // namespace

// ---------------------------------------------------------------------------------
// Agg2D::Image

void Agg2D::Image::premultiply()
{
    const unsigned w = renBuf.width();
    const unsigned h = renBuf.height();
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* p = renBuf.row_ptr(int(y));
        for (unsigned x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[ComponentOrder::A];
            for (int c : {ComponentOrder::R, ComponentOrder::G, ComponentOrder::B}) {
                // Each colour channel becomes channel * alpha / 255, rounded, and the
                // shift-and-add is that division by 255 without a divide. For example, 200 at
                // alpha 128 gives 100.
                const unsigned v = p[c] * a + 128;
                p[c] = static_cast<unsigned char>((v + (v >> 8)) >> 8);
            }
        }
    }
}

void Agg2D::Image::demultiply()
{
    const unsigned w = renBuf.width();
    const unsigned h = renBuf.height();
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* p = renBuf.row_ptr(int(y));
        for (unsigned x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[ComponentOrder::A];
            for (int c : {ComponentOrder::R, ComponentOrder::G, ComponentOrder::B}) {
                const unsigned v = p[c];
                // A zero channel or zero alpha gives 0, and a channel at or above alpha saturates
                // to 255. Otherwise the result is channel * 255 / alpha rounded, so 100 at alpha
                // 128 gives 199.
                if (v * a == 0) {
                    p[c] = 0;
                } else if (v >= a) {
                    p[c] = 255;
                } else {
                    p[c] = static_cast<unsigned char>((v * 255 + a / 2) / a);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------
// Life cycle

Agg2D::Agg2D()
    : m_drawPathFlag(FillAndStroke)
    , m_dashEnabled(false)
    , m_rbuf()
    , m_pixFormat(m_rbuf)
    , m_pixFormatComp(m_rbuf)
    , m_renBase(m_pixFormat)
    , m_renBaseComp(m_pixFormatComp)
    , m_renSolid(m_renBase)
    , m_renSolidComp(m_renBaseComp)
    , m_allocator()
    , m_clipBox(0, 0, 0, 0)
    , m_blendMode(BlendAlpha)
    , m_imageBlendMode(BlendDst)
    , m_imageBlendColor(0, 0, 0, 255)
    , m_scanline()
    , m_solidScanline()
    , m_rasterizer()
    , m_masterAlpha(1.0)
    , m_antiAliasGamma(1.0)
    , m_fillColor(255, 255, 255, 255)
    , m_lineColor(0, 0, 0, 255)
    , m_fillGradient()
    , m_lineGradient()
    , m_lineCap(CapRound)
    , m_lineJoin(JoinRound)
    , m_fillGradientFlag(Solid)
    , m_lineGradientFlag(Solid)
    , m_fillGradientMatrix()
    , m_lineGradientMatrix()
    , m_fillGradientD1(0.0)
    , m_lineGradientD1(0.0)
    , m_fillGradientD2(100.0)
    , m_lineGradientD2(100.0)
    , m_textAngle(0.0)
    , m_textAlignX(AlignLeft)
    , m_textAlignY(AlignBottom)
    , m_textHints(true)
    , m_fontHeight(0.0)
    , m_fontCacheType(RasterFontCache)
    , m_imageFilter(Bilinear)
    , m_imageResample(NoResample)
    , m_imageFilterLut(agg::image_filter_bilinear(), true)
    , m_fillGradientInterpolator(m_fillGradientMatrix)
    , m_lineGradientInterpolator(m_lineGradientMatrix)
    , m_linearGradientFunction()
    , m_radialGradientFunction()
    , m_lineWidth(1.0)
    , m_evenOddFlag(false)
    , m_path()
    , m_transform()
    , m_convCurve(m_path)
    , m_convStroke(m_convCurve)
    , m_convDash(m_convCurve)
    , m_convDashStroke(m_convDash)
    , m_pathTransform(m_convCurve, m_transform)
    , m_strokeTransform(m_convStroke, m_transform)
    , m_dashStrokeTransform(m_convDashStroke, m_transform)
    , m_plainStroke(m_path)
    , m_dashAdvances(true)
    , m_dashAllowance(HUGE_VAL)
    , m_rasterizerHolds(false)
    , m_initialized(false)
    , m_fontEngine(32)
    , m_fontCacheManager(m_fontEngine, 32)
    , m_wideGlyph()
{
    // Nothing is attached yet, so nothing can be drawn; keep the rasteriser's
    // integer cells safe all the same.
    m_rasterizer.clip_box(-kSafeCoord, -kSafeCoord, kSafeCoord, kSafeCoord);
    // The stroke converters receive the default cap, join and width here, because they are only
    // ever set through these calls.
    lineCap(m_lineCap);
    lineJoin(m_lineJoin);
    m_convStroke.width(m_lineWidth);
    m_convDashStroke.width(m_lineWidth);
    m_plainStroke.width(m_lineWidth);
}

Agg2D::~Agg2D() = default;

void Agg2D::initialize(unsigned int width, unsigned int height)
{
    // Resets every drawing setting to its default and clips to the given size. attach calls this
    // only before the first initialize, so later attaches keep the surface's settings.
    resetTransformations();
    lineWidth(1.0);
    lineColor(0, 0, 0, 255);
    fillColor(255, 255, 255, 255);
    textAlignment(AlignLeft, AlignBottom);
    // clipBox also sets the rasteriser's box, keeping coordinates within the safe range from here
    // on.
    clipBox(0, 0, width, height);
    lineCap(CapRound);
    lineJoin(JoinRound);
    flipText(false);
    // imageFilter returns at once when the filter is unchanged, so this step costs nothing for a
    // surface whose table is already bilinear.
    imageFilter(Bilinear);
    imageResample(NoResample);
    m_masterAlpha = 1.0;
    m_antiAliasGamma = 1.0;
    m_rasterizer.gamma(agg::gamma_none());
    m_blendMode = BlendAlpha;
    m_initialized = true;
}

void Agg2D::attach(unsigned char* buf, unsigned int width, unsigned int height, int stride)
{
    // The buffer is referenced, not copied, so it must outlive its use by this surface. A null
    // buffer with zero size is accepted, and nothing can then be drawn.
    m_rbuf.attach(buf, width, height, stride);
    // reset_clipping(true) sets the renderers' clip to the whole new buffer. The stored m_clipBox
    // and the rasteriser's box are left alone, so a caller wanting a smaller box sets it after
    // attaching.
    m_renBase.reset_clipping(true);
    m_renBaseComp.reset_clipping(true);
    if (!m_initialized) {
        initialize(width, height);
    }
}

void Agg2D::attach(Image& img)
{
    // Attaches to the image's own buffer, sharing its pixels and its stride.
    attach(img.renBuf.buf(), img.renBuf.width(), img.renBuf.height(), img.renBuf.stride());
}

template <class VertexSource> void Agg2D::addToRasterizer(VertexSource& vs)
{
    // Recorded for releaseScratch, which skips any surface that has never fed its rasteriser.
    m_rasterizerHolds = true;
    addFinitePath(m_rasterizer, vs);
}

template <class Stroke, class Source> void Agg2D::renewStroke(Stroke& stroke, Source& source)
{
    // Every setting the stroker holds is read before destruction and written back afterwards, so
    // the new stroker draws as the old one did but with empty storage. Any stroker setting added
    // elsewhere must be added to this list, or it is lost here.
    const double width = stroke.width();
    const agg::line_cap_e cap = stroke.line_cap();
    const agg::line_join_e join = stroke.line_join();
    const agg::inner_join_e innerJoin = stroke.inner_join();
    const double miterLimit = stroke.miter_limit();
    const double innerMiterLimit = stroke.inner_miter_limit();
    const double approximationScale = stroke.approximation_scale();
    const double shorten = stroke.shorten();
    stroke.~Stroke();
    ::new (static_cast<void*>(&stroke)) Stroke(source);
    stroke.width(width);
    stroke.line_cap(cap);
    stroke.line_join(join);
    stroke.inner_join(innerJoin);
    stroke.miter_limit(miterLimit);
    stroke.inner_miter_limit(innerMiterLimit);
    stroke.approximation_scale(approximationScale);
    stroke.shorten(shorten);
}

void Agg2D::releaseScratch()
{
    // One that has drawn nothing since it was made holds nothing; a theme's paints are
    // given back every time the drawing moves on from them.
    if (!m_rasterizerHolds) {
        return;
    }
    m_rasterizerHolds = false;
    // AGG's rasteriser and scanlines free their storage only when they are destroyed and
    // cannot be copied or assigned: new ones take their places, and the rasteriser is set
    // up as the surface set up the old one. Their construction, and the strokers' below,
    // allocates nothing and cannot throw.
    m_rasterizer.~Rasterizer();
    ::new (static_cast<void*>(&m_rasterizer)) Rasterizer();
    m_scanline.~Scanline();
    ::new (static_cast<void*>(&m_scanline)) Scanline();
    m_solidScanline.~SolidScanline();
    ::new (static_cast<void*>(&m_solidScanline)) SolidScanline();
    // The strokers keep the vertices of the longest path they stroked, and cannot give
    // them back either: new ones in their places, set up as the surface set up the old.
    renewStroke(m_convStroke, m_convCurve);
    // The dash stroker is rebuilt over m_convDash and the plain stroker over the raw path,
    // matching how the constructor wires them.
    renewStroke(m_convDashStroke, m_convDash);
    renewStroke(m_plainStroke, m_path);
    // The dash generator and the path give back their storage through their own calls.
    m_convDash.generator().releaseStorage();
    m_path.free_all();
    if (m_initialized) {
        // The saved box is clamped in the same way clipBox clamps it.
        m_rasterizer.clip_box(clampCoord(m_clipBox.x1, kSafeCoord), clampCoord(m_clipBox.y1, kSafeCoord),
                              clampCoord(m_clipBox.x2, kSafeCoord), clampCoord(m_clipBox.y2, kSafeCoord));
    } else {
        // Before initialize there is no box to restore, so the rasteriser gets the widest safe
        // box, as in the constructor.
        m_rasterizer.clip_box(-kSafeCoord, -kSafeCoord, kSafeCoord, kSafeCoord);
    }
    // The fill rule lives in the rasteriser, so it is set again from the stored flag.
    m_rasterizer.filling_rule(m_evenOddFlag ? agg::fill_even_odd : agg::fill_non_zero);
    // A new rasteriser's coverage table is the plain one.
    if (m_antiAliasGamma != 1.0 || m_masterAlpha != 1.0) {
        updateRasterizerGamma();
    }
}

// ---------------------------------------------------------------------------------
// Clipping and clearing

void Agg2D::clipBox(double x1, double y1, double x2, double y2)
{
    // The box is stored unclamped. The renderers receive it truncated to ints within the safe
    // range (x2 = 255.9 becomes 255), and the rasteriser receives the clamped doubles.
    m_clipBox = RectD(x1, y1, x2, y2);
    const int rx1 = truncToInt(x1);
    const int ry1 = truncToInt(y1);
    const int rx2 = truncToInt(x2);
    const int ry2 = truncToInt(y2);
    m_renBase.clip_box(rx1, ry1, rx2, ry2);
    m_renBaseComp.clip_box(rx1, ry1, rx2, ry2);
    m_rasterizer.clip_box(clampCoord(x1, kSafeCoord), clampCoord(y1, kSafeCoord), clampCoord(x2, kSafeCoord),
                          clampCoord(y2, kSafeCoord));
}

Agg2D::RectD Agg2D::clipBox() const
{
    return m_clipBox;
}

bool Agg2D::inBox(double worldX, double worldY) const
{
    // The point is tested in device pixels after the current transform. A position outside the
    // safe range is in no box, which also keeps the int conversion defined.
    worldToScreen(worldX, worldY);
    if (!isSafePosition(worldX, worldY)) {
        return false;
    }
    return m_renBase.inbox(int(worldX), int(worldY));
}

void Agg2D::clearAll(Color c)
{
    // Fills the whole attached buffer and ignores the clip box; an empty buffer is left alone.
    const unsigned width = m_rbuf.width();
    const unsigned height = m_rbuf.height();
    if (width == 0 || height == 0) {
        return;
    }
    // The pixel format turns the colour into one pixel's bytes; every other pixel is a
    // copy of those, doubled along the first row and then row by row, which costs a
    // fraction of converting the colour for each pixel anew.
    m_pixFormat.copy_pixel(0, 0, c);
    const std::size_t pixelBytes = 4;
    unsigned char* first = m_rbuf.row_ptr(0);
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    // Each copy doubles the filled part of the row. For 1000 pixels of 4 bytes, copies of 4, 8, 16
    // and so on fill the 4000-byte row in ten memcpy calls, the last trimmed to 1952 bytes.
    for (std::size_t done = pixelBytes; done < rowBytes;) {
        const std::size_t step = std::min(done, rowBytes - done);
        std::memcpy(first + done, first, step);
        done += step;
    }
    for (unsigned y = 1; y < height; ++y) {
        std::memcpy(m_rbuf.row_ptr(int(y)), first, rowBytes);
    }
}

void Agg2D::clearAll(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
{
    clearAll(Color(r, g, b, a));
}

void Agg2D::clearClipBox(Color c)
{
    // An inverted clip means an empty box and clears nothing. Otherwise every pixel of the
    // inclusive box is overwritten, not blended.
    if (m_renBase.xmin() > m_renBase.xmax() || m_renBase.ymin() > m_renBase.ymax()) {
        return;
    }
    m_renBase.copy_bar(m_renBase.xmin(), m_renBase.ymin(), m_renBase.xmax(), m_renBase.ymax(), c);
}

void Agg2D::clearClipBox(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
{
    clearClipBox(Color(r, g, b, a));
}

// ---------------------------------------------------------------------------------
// Blending and gamma

void Agg2D::blendMode(BlendMode m)
{
    // Only the operations of the compositing table exist; anything else would call
    // through a missing entry.
    if (m < BlendClear || m > BlendAlpha) {
        return;
    }
    // BlendAlpha uses the plain renderers. Any other mode is set on the compositing pixel format,
    // and render chooses between the two by m_blendMode.
    m_blendMode = m;
    if (m != BlendAlpha) {
        m_pixFormatComp.comp_op(unsigned(m));
    }
}

Agg2D::BlendMode Agg2D::blendMode() const
{
    return m_blendMode;
}

void Agg2D::imageBlendMode(BlendMode m)
{
    m_imageBlendMode = m;
}

Agg2D::BlendMode Agg2D::imageBlendMode() const
{
    return m_imageBlendMode;
}

void Agg2D::imageBlendColor(Color c)
{
    m_imageBlendColor = c;
}

void Agg2D::imageBlendColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
{
    imageBlendColor(Color(r, g, b, a));
}

Agg2D::Color Agg2D::imageBlendColor() const
{
    return m_imageBlendColor;
}

void Agg2D::masterAlpha(double a)
{
    // Master alpha is folded into the rasteriser's coverage table, so the table is rebuilt on
    // every change.
    m_masterAlpha = a;
    updateRasterizerGamma();
}

double Agg2D::masterAlpha() const
{
    return m_masterAlpha;
}

void Agg2D::antiAliasGamma(double g)
{
    m_antiAliasGamma = g;
    updateRasterizerGamma();
}

double Agg2D::antiAliasGamma() const
{
    return m_antiAliasGamma;
}

void Agg2D::updateRasterizerGamma()
{
    // The same table without a power per entry: every paint of a theme sets it, and
    // themes have hundreds.
    if (m_antiAliasGamma == 1.0 && m_masterAlpha == 1.0) {
        // gamma_none leaves coverage untouched, the same result CoverageGamma{1, 1} would give,
        // but without a pow per entry.
        m_rasterizer.gamma(agg::gamma_none());
        return;
    }
    m_rasterizer.gamma(CoverageGamma{m_antiAliasGamma, m_masterAlpha});
}

// ---------------------------------------------------------------------------------
// Transformations

Agg2D::Transformations Agg2D::transformations() const
{
    Transformations tr;
    // Exports the six affine values in AGG's store order.
    m_transform.store_to(tr.affineMatrix);
    return tr;
}

void Agg2D::transformations(const Transformations& tr)
{
    m_transform.load_from(tr.affineMatrix);
    // The approximation scale follows the new transform, so curves and strokes are flattened
    // finely enough for the current zoom.
    updateApproximationScale();
}

void Agg2D::resetTransformations()
{
    m_transform.reset();
}

void Agg2D::affine(const Affine& tr)
{
    // Post-multiplied: tr applies after the existing transform, to coordinates that are already
    // transformed.
    m_transform *= tr;
    updateApproximationScale();
}

void Agg2D::affine(const Transformations& tr)
{
    // Builds an affine from the six stored values and appends it in the same way.
    affine(agg::trans_affine(tr.affineMatrix[0], tr.affineMatrix[1], tr.affineMatrix[2], tr.affineMatrix[3],
                             tr.affineMatrix[4], tr.affineMatrix[5]));
}

void Agg2D::rotate(double angle)
{
    m_transform *= agg::trans_affine_rotation(angle);
}

void Agg2D::scale(double sx, double sy)
{
    m_transform *= agg::trans_affine_scaling(sx, sy);
    updateApproximationScale();
}

void Agg2D::skew(double sx, double sy)
{
    m_transform *= agg::trans_affine_skewing(sx, sy);
}

void Agg2D::translate(double x, double y)
{
    m_transform *= agg::trans_affine_translation(x, y);
}

void Agg2D::parallelogram(double x1, double y1, double x2, double y2, const double* para)
{
    // Maps the rectangle (x1, y1)-(x2, y2) onto the parallelogram given by the three corners in
    // para, which holds six values.
    m_transform *= agg::trans_affine(x1, y1, x2, y2, para);
    updateApproximationScale();
}

void Agg2D::viewport(double worldX1, double worldY1, double worldX2, double worldY2, double screenX1,
                     double screenY1, double screenX2, double screenY2, ViewportOption opt)
{
    // Each row holds the x and y alignment fractions for one option, indexed by its enum value.
    // For example, {1.0, 0.5} aligns the world box to the right and centres it vertically.
    static const double kAlign[10][2] = {{0.5, 0.5}, {0.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}, {0.0, 0.5},
                                         {0.5, 0.5}, {1.0, 0.5}, {0.0, 1.0}, {0.5, 1.0}, {1.0, 1.0}};
    agg::trans_viewport vp;
    // Out-of-range options fall back to Anisotropic, which stretches. Every other option keeps the
    // aspect ratio and fits the whole world box.
    const int o = (opt >= Anisotropic && opt <= XMaxYMax) ? int(opt) : int(Anisotropic);
    vp.preserve_aspect_ratio(kAlign[o][0], kAlign[o][1],
                             o == Anisotropic ? agg::aspect_ratio_stretch : agg::aspect_ratio_meet);
    vp.world_viewport(worldX1, worldY1, worldX2, worldY2);
    vp.device_viewport(screenX1, screenY1, screenX2, screenY2);
    m_transform *= vp.to_affine();
    updateApproximationScale();
}

void Agg2D::worldToScreen(double& x, double& y) const
{
    m_transform.transform(&x, &y);
}

void Agg2D::screenToWorld(double& x, double& y) const
{
    m_transform.inverse_transform(&x, &y);
}

double Agg2D::worldToScreen(double scalar) const
{
    double x1 = 0;
    double y1 = 0;
    double x2 = scalar;
    double y2 = scalar;
    worldToScreen(x1, y1);
    worldToScreen(x2, y2);
    // Measures the transformed diagonal of a scalar x scalar square and multiplies by 1/sqrt(2). A
    // uniform scale of 3 maps 2 to 6, translation cancels out, and under non-uniform scaling only
    // the (1, 1) direction is measured.
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * 0.7071068;
}

double Agg2D::screenToWorld(double scalar) const
{
    double x1 = 0;
    double y1 = 0;
    double x2 = scalar;
    double y2 = scalar;
    screenToWorld(x1, y1);
    screenToWorld(x2, y2);
    // The same measure through the inverse transform.
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * 0.7071068;
}

void Agg2D::alignPoint(double& x, double& y) const
{
    worldToScreen(x, y);
    // Snaps to the centre of a device pixel using floor, not truncation: 10.2 becomes 10.5 and
    // -0.2 becomes -0.5.
    x = std::floor(x) + 0.5;
    y = std::floor(y) + 0.5;
    screenToWorld(x, y);
}

void Agg2D::updateApproximationScale()
{
    // Twice the device size of one world unit, so flattening gets finer as the view zooms in; a
    // scale of 4 gives 8.
    const double s = worldToScreen(1.0) * 2.0;
    m_convCurve.approximation_scale(s);
    m_convStroke.approximation_scale(s);
    m_plainStroke.approximation_scale(s);
    m_convDashStroke.approximation_scale(s);
}

// ---------------------------------------------------------------------------------
// Colours

void Agg2D::fillColor(Color c)
{
    m_fillColor = c;
    // A solid colour cancels any gradient set earlier.
    m_fillGradientFlag = Solid;
}

void Agg2D::fillColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
{
    fillColor(Color(r, g, b, a));
}

void Agg2D::noFill()
{
    // Fill becomes fully transparent and the draw flag becomes stroke-only. A later fillColor
    // restores the colour but not the flag.
    fillColor(Color(0, 0, 0, 0));
    m_drawPathFlag = StrokeOnly;
}

void Agg2D::lineColor(Color c)
{
    m_lineColor = c;
    m_lineGradientFlag = Solid;
}

void Agg2D::lineColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
{
    lineColor(Color(r, g, b, a));
}

void Agg2D::noLine()
{
    lineColor(Color(0, 0, 0, 0));
    m_drawPathFlag = FillOnly;
}

Agg2D::Color Agg2D::fillColor() const
{
    return m_fillColor;
}

Agg2D::Color Agg2D::lineColor() const
{
    return m_lineColor;
}

void Agg2D::buildGradient(GradientArray& array, const Color& c1, const Color& c2, double profile, int k)
{
    // profile sets how much of the 256-entry table is blended: start and end lie profile * k on
    // either side of 128. Profile 0.5 with k 128 blends entries 64 to 191 and holds c1 below them
    // and c2 above. A profile so small that end <= start still gets a one-entry ramp.
    const int start = 128 - int(profile * k);
    int end = 128 + int(profile * k);
    if (end <= start) {
        end = start + 1;
    }
    for (int i = 0; i < 256; ++i) {
        if (i < start) {
            array[i] = c1;
        } else if (i >= end) {
            array[i] = c2;
        } else {
            array[i] = c1.gradient(c2, double(i - start) / double(end - start));
        }
    }
}

void Agg2D::fillLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile)
{
    buildGradient(m_fillGradient, c1, c2, profile, 127);
    // The gradient matrix maps device points back into a frame whose x axis runs from (x1, y1)
    // toward (x2, y2). It is built by rotating, moving to the start, applying the current
    // transform, and then inverting.
    const double angle = std::atan2(y2 - y1, x2 - x1);
    m_fillGradientMatrix.reset();
    m_fillGradientMatrix *= agg::trans_affine_rotation(angle);
    m_fillGradientMatrix *= agg::trans_affine_translation(x1, y1);
    m_fillGradientMatrix *= m_transform;
    m_fillGradientMatrix.invert();
    m_fillGradientD1 = 0.0;
    // The ramp runs from 0 to the segment's length, measured along that axis.
    m_fillGradientD2 = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    m_fillGradientFlag = Linear;
    // drawPath tests m_fillColor.a before filling, so the opaque black set here lets gradient
    // fills through.
    m_fillColor = Color(0, 0, 0, 255);
}

void Agg2D::lineLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile)
{
    // k is 128 here and 127 for fills, so the same profile makes the line ramp one entry wider on
    // each side.
    buildGradient(m_lineGradient, c1, c2, profile, 128);
    const double angle = std::atan2(y2 - y1, x2 - x1);
    m_lineGradientMatrix.reset();
    m_lineGradientMatrix *= agg::trans_affine_rotation(angle);
    m_lineGradientMatrix *= agg::trans_affine_translation(x1, y1);
    m_lineGradientMatrix *= m_transform;
    m_lineGradientMatrix.invert();
    m_lineGradientD1 = 0.0;
    m_lineGradientD2 = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    m_lineGradientFlag = Linear;
    m_lineColor = Color(0, 0, 0, 255);
}

void Agg2D::fillRadialGradient(double x, double y, double r, Color c1, Color c2, double profile)
{
    buildGradient(m_fillGradient, c1, c2, profile, 127);
    fillRadialGradient(x, y, r);
    m_fillGradientFlag = Radial;
    m_fillColor = Color(0, 0, 0, 255);
}

void Agg2D::lineRadialGradient(double x, double y, double r, Color c1, Color c2, double profile)
{
    buildGradient(m_lineGradient, c1, c2, profile, 128);
    lineRadialGradient(x, y, r);
    m_lineGradientFlag = Radial;
    m_lineColor = Color(0, 0, 0, 255);
}

void Agg2D::fillRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3)
{
    // In the three-colour form, entries 0..127 blend c1 to c2 and 128..255 blend c2 to c3, placing
    // c2 at the middle of the radius.
    for (int i = 0; i < 128; ++i) {
        m_fillGradient[i] = c1.gradient(c2, double(i) / 127.0);
    }
    for (int i = 128; i < 256; ++i) {
        m_fillGradient[i] = c2.gradient(c3, double(i - 128) / 127.0);
    }
    fillRadialGradient(x, y, r);
    m_fillGradientFlag = Radial;
    m_fillColor = Color(0, 0, 0, 255);
}

void Agg2D::lineRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3)
{
    for (int i = 0; i < 128; ++i) {
        m_lineGradient[i] = c1.gradient(c2, double(i) / 127.0);
    }
    for (int i = 128; i < 256; ++i) {
        m_lineGradient[i] = c2.gradient(c3, double(i - 128) / 127.0);
    }
    lineRadialGradient(x, y, r);
    m_lineGradientFlag = Radial;
    m_lineColor = Color(0, 0, 0, 255);
}

void Agg2D::fillRadialGradient(double x, double y, double r)
{
    // The centre and radius are moved to device space first, and the matrix is a pure translation.
    // The rings therefore stay circular under any transform, with the radius taken from the
    // diagonal measure.
    m_fillGradientD2 = worldToScreen(r);
    worldToScreen(x, y);
    m_fillGradientMatrix.reset();
    m_fillGradientMatrix *= agg::trans_affine_translation(x, y);
    m_fillGradientMatrix.invert();
    m_fillGradientD1 = 0;
}

void Agg2D::lineRadialGradient(double x, double y, double r)
{
    m_lineGradientD2 = worldToScreen(r);
    worldToScreen(x, y);
    m_lineGradientMatrix.reset();
    m_lineGradientMatrix *= agg::trans_affine_translation(x, y);
    m_lineGradientMatrix.invert();
    m_lineGradientD1 = 0;
}

// ---------------------------------------------------------------------------------
// Line attributes

void Agg2D::lineWidth(double w)
{
    m_lineWidth = w;
    // All three strokers get the width, since which one renders is decided at each draw.
    m_convStroke.width(w);
    m_convDashStroke.width(w);
    m_plainStroke.width(w);
}

double Agg2D::lineWidth() const
{
    return m_lineWidth;
}

void Agg2D::lineCap(LineCap cap)
{
    m_lineCap = cap;
    // The enum is cast straight to AGG's, so the order of LineCap must match agg::line_cap_e.
    m_convStroke.line_cap(static_cast<agg::line_cap_e>(cap));
    m_plainStroke.line_cap(static_cast<agg::line_cap_e>(cap));
    m_convDashStroke.line_cap(static_cast<agg::line_cap_e>(cap));
}

Agg2D::LineCap Agg2D::lineCap() const
{
    return m_lineCap;
}

void Agg2D::lineJoin(LineJoin join)
{
    m_lineJoin = join;
    m_convStroke.line_join(static_cast<agg::line_join_e>(join));
    m_plainStroke.line_join(static_cast<agg::line_join_e>(join));
    m_convDashStroke.line_join(static_cast<agg::line_join_e>(join));
}

Agg2D::LineJoin Agg2D::lineJoin() const
{
    return m_lineJoin;
}

void Agg2D::fillEvenOdd(bool evenOddFlag)
{
    m_evenOddFlag = evenOddFlag;
    // The flag is stored as well as set, because releaseScratch replaces the rasteriser and sets
    // the rule again from it.
    m_rasterizer.filling_rule(evenOddFlag ? agg::fill_even_odd : agg::fill_non_zero);
}

bool Agg2D::fillEvenOdd() const
{
    return m_evenOddFlag;
}

void Agg2D::setDashes(const std::vector<float>& dashes)
{
    // Dashing is switched on even when the pattern is refused below; in that case the generator is
    // left with no dashes.
    m_dashEnabled = true;
    m_convDash.generator().removeAllDashes();
    m_dashes.clear();
    // The dash generator keeps at most 16 pairs.
    const size_t count = std::min<size_t>(dashes.size() / 2, 16) * 2;
    double total = 0.0;
    bool valid = true;
    for (size_t i = 0; i < count; i += 2) {
        const double dash = dashes[i];
        const double gap = dashes[i + 1];
        if (!std::isfinite(dash) || !std::isfinite(gap) || dash < 0.0 || gap < 0.0) {
            valid = false;
        }
        total += dash + gap;
        m_dashes.push_back(dash);
        m_dashes.push_back(gap);
    }
    // A pattern that does not advance along the line would make the dash generator
    // emit dashes forever.
    m_dashAdvances = count == 0 || (valid && total > 0.0);
    if (m_dashAdvances) {
        for (size_t i = 0; i < m_dashes.size(); i += 2) {
            m_convDash.generator().addDash(m_dashes[i], m_dashes[i + 1]);
        }
    }
}

// ---------------------------------------------------------------------------------
// Path building

void Agg2D::resetPath()
{
    m_path.remove_all();
}

void Agg2D::moveTo(double x, double y)
{
    m_path.move_to(x, y);
}

void Agg2D::moveRel(double dx, double dy)
{
    m_path.move_rel(dx, dy);
}

void Agg2D::lineTo(double x, double y)
{
    m_path.line_to(x, y);
}

void Agg2D::lineRel(double dx, double dy)
{
    m_path.line_rel(dx, dy);
}

void Agg2D::horLineTo(double x)
{
    m_path.hline_to(x);
}

void Agg2D::horLineRel(double dx)
{
    m_path.hline_rel(dx);
}

void Agg2D::verLineTo(double y)
{
    m_path.vline_to(y);
}

void Agg2D::verLineRel(double dy)
{
    m_path.vline_rel(dy);
}

void Agg2D::arcTo(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x, double y)
{
    m_path.arc_to(rx, ry, angle, largeArcFlag, sweepFlag, x, y);
}

void Agg2D::arcRel(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double dx, double dy)
{
    m_path.arc_rel(rx, ry, angle, largeArcFlag, sweepFlag, dx, dy);
}

void Agg2D::quadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo)
{
    m_path.curve3(xCtrl, yCtrl, xTo, yTo);
}

void Agg2D::quadricCurveRel(double dxCtrl, double dyCtrl, double dxTo, double dyTo)
{
    m_path.curve3_rel(dxCtrl, dyCtrl, dxTo, dyTo);
}

void Agg2D::quadricCurveTo(double xTo, double yTo)
{
    m_path.curve3(xTo, yTo);
}

void Agg2D::quadricCurveRel(double dxTo, double dyTo)
{
    m_path.curve3_rel(dxTo, dyTo);
}

void Agg2D::cubicCurveTo(double xCtrl1, double yCtrl1, double xCtrl2, double yCtrl2, double xTo, double yTo)
{
    m_path.curve4(xCtrl1, yCtrl1, xCtrl2, yCtrl2, xTo, yTo);
}

void Agg2D::cubicCurveRel(double dxCtrl1, double dyCtrl1, double dxCtrl2, double dyCtrl2, double dxTo, double dyTo)
{
    m_path.curve4_rel(dxCtrl1, dyCtrl1, dxCtrl2, dyCtrl2, dxTo, dyTo);
}

void Agg2D::cubicCurveTo(double xCtrl2, double yCtrl2, double xTo, double yTo)
{
    m_path.curve4(xCtrl2, yCtrl2, xTo, yTo);
}

void Agg2D::cubicCurveRel(double dxCtrl2, double dyCtrl2, double dxTo, double dyTo)
{
    m_path.curve4_rel(dxCtrl2, dyCtrl2, dxTo, dyTo);
}

void Agg2D::addLine(double x1, double y1, double x2, double y2)
{
    m_path.move_to(x1, y1);
    m_path.line_to(x2, y2);
}

void Agg2D::addEllipse(double cx, double cy, double rx, double ry, Direction dir)
{
    // A full turn of Bezier arc starting at angle 0 on the x axis, with a positive sweep for CCW
    // and a negative one otherwise.
    agg::bezier_arc arc(cx, cy, rx, ry, 0, dir == CCW ? 2.0 * kPi : -2.0 * kPi);
    m_path.concat_path(arc, 0);
    m_path.close_polygon();
}

void Agg2D::closePolygon()
{
    m_path.close_polygon();
}

// ---------------------------------------------------------------------------------
// Shapes

void Agg2D::line(double x1, double y1, double x2, double y2)
{
    // Each shape method replaces the path with its own, so the previous path is lost.
    m_path.remove_all();
    addLine(x1, y1, x2, y2);
    // line, arc, both curves and polyline always stroke whatever the draw flag is; the other
    // shapes use m_drawPathFlag.
    drawPath(StrokeOnly);
}

void Agg2D::drawLineCust(double x1, double y1, double x2, double y2)
{
    m_path.remove_all();
    addLine(x1, y1, x2, y2);
    // Differs from line only in using the current draw flag.
    drawPath(m_drawPathFlag);
}

void Agg2D::triangle(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_path.remove_all();
    m_path.move_to(x1, y1);
    m_path.line_to(x2, y2);
    m_path.line_to(x3, y3);
    m_path.close_polygon();
    drawPath(m_drawPathFlag);
}

void Agg2D::rectangle(double x1, double y1, double x2, double y2)
{
    m_path.remove_all();
    m_path.move_to(x1, y1);
    m_path.line_to(x2, y1);
    m_path.line_to(x2, y2);
    m_path.line_to(x1, y2);
    m_path.close_polygon();
    drawPath(m_drawPathFlag);
}

void Agg2D::roundedRect(double x1, double y1, double x2, double y2, double r)
{
    m_path.remove_all();
    agg::rounded_rect rc(x1, y1, x2, y2, r);
    // normalize_radius shrinks radii that would overlap: r 30 on a rectangle 40 wide becomes 20.
    rc.normalize_radius();
    // Flattening follows the current zoom, as updateApproximationScale does for paths.
    rc.approximation_scale(worldToScreen(1.0) * 2.0);
    m_path.concat_path(rc, 0);
    drawPath(m_drawPathFlag);
}

void Agg2D::roundedRect(double x1, double y1, double x2, double y2, double rx, double ry)
{
    m_path.remove_all();
    agg::rounded_rect rc;
    rc.rect(x1, y1, x2, y2);
    rc.radius(rx, ry);
    rc.normalize_radius();
    m_path.concat_path(rc, 0);
    drawPath(m_drawPathFlag);
}

void Agg2D::roundedRect(double x1, double y1, double x2, double y2, double rxBottom, double ryBottom, double rxTop,
                        double ryTop)
{
    m_path.remove_all();
    agg::rounded_rect rc;
    rc.rect(x1, y1, x2, y2);
    rc.radius(rxBottom, ryBottom, rxTop, ryTop);
    rc.normalize_radius();
    rc.approximation_scale(worldToScreen(1.0) * 2.0);
    m_path.concat_path(rc, 0);
    drawPath(m_drawPathFlag);
}

void Agg2D::ellipse(double cx, double cy, double rx, double ry)
{
    m_path.remove_all();
    agg::bezier_arc arc(cx, cy, rx, ry, 0, 2.0 * kPi);
    m_path.concat_path(arc, 0);
    m_path.close_polygon();
    drawPath(m_drawPathFlag);
}

void Agg2D::arc(double cx, double cy, double rx, double ry, double start, double sweep)
{
    m_path.remove_all();
    agg::bezier_arc arc(cx, cy, rx, ry, start, sweep);
    m_path.concat_path(arc, 0);
    drawPath(StrokeOnly);
}

void Agg2D::star(double cx, double cy, double r1, double r2, double startAngle, int numRays)
{
    m_path.remove_all();
    if (numRays > 0) {
        // Alternates points on the outer radius r2 and the inner radius r1, pi / numRays apart; 5
        // rays give 10 vertices 36 degrees apart. With no rays the path stays empty and nothing is
        // drawn.
        const double da = kPi / double(numRays);
        double a = startAngle;
        for (int i = 0; i < numRays; ++i) {
            const double x = std::cos(a) * r2 + cx;
            const double y = std::sin(a) * r2 + cy;
            if (i) {
                m_path.line_to(x, y);
            } else {
                m_path.move_to(x, y);
            }
            a += da;
            m_path.line_to(std::cos(a) * r1 + cx, std::sin(a) * r1 + cy);
            a += da;
        }
        m_path.close_polygon();
    }
    drawPath(m_drawPathFlag);
}

void Agg2D::curve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_path.remove_all();
    m_path.move_to(x1, y1);
    m_path.curve3(x2, y2, x3, y3);
    drawPath(StrokeOnly);
}

void Agg2D::curve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    m_path.remove_all();
    m_path.move_to(x1, y1);
    m_path.curve4(x2, y2, x3, y3, x4, y4);
    drawPath(StrokeOnly);
}

void Agg2D::polygon(const double* xy, int numPoints)
{
    m_path.remove_all();
    // xy holds numPoints pairs of x and y, so it must contain 2 * numPoints values.
    if (xy != nullptr && numPoints > 0) {
        m_path.move_to(xy[0], xy[1]);
        for (int i = 1; i < numPoints; ++i) {
            m_path.line_to(xy[2 * i], xy[2 * i + 1]);
        }
        m_path.close_polygon();
    }
    drawPath(m_drawPathFlag);
}

void Agg2D::polyline(const double* xy, int numPoints)
{
    m_path.remove_all();
    if (xy != nullptr && numPoints > 0) {
        m_path.move_to(xy[0], xy[1]);
        for (int i = 1; i < numPoints; ++i) {
            m_path.line_to(xy[2 * i], xy[2 * i + 1]);
        }
        m_path.close_polygon();
    }
    drawPath(StrokeOnly);
}

// ---------------------------------------------------------------------------------
// Drawing

bool Agg2D::isPlainPath() const
{
    // Within this bound a stroke's outline stays finite, so leaving out the identity
    // transformation changes no coordinate; beyond it the transformation's arithmetic
    // (infinity times zero) would.
    constexpr double kPlainLimit = 1e100;
    // Only the exact identity qualifies, compared without tolerance; a translation of 0.0001
    // already requires the transformed chain.
    const agg::trans_affine& t = m_transform;
    if (t.sx != 1.0 || t.shy != 0.0 || t.shx != 0.0 || t.sy != 1.0 || t.tx != 0.0 || t.ty != 0.0
        || !(std::fabs(m_lineWidth) <= kPlainLimit)) {
        return false;
    }
    const unsigned count = m_path.total_vertices();
    for (unsigned i = 0; i < count; ++i) {
        double x = 0.0;
        double y = 0.0;
        const unsigned cmd = m_path.vertex(i, &x, &y);
        // Curves need the curve converter, which only the transformed chain has, so any curve
        // command rules out the shortcut.
        if (agg::is_curve(cmd)) {
            return false;
        }
        // The !(a <= b) form also rejects NaN.
        if (agg::is_vertex(cmd) && !(std::fabs(x) <= kPlainLimit && std::fabs(y) <= kPlainLimit)) {
            return false;
        }
    }
    return true;
}

Agg2D::RectD Agg2D::dashClipBox() const
{
    // The pixels a stroke may change: the clip box within the buffer, and a pixel more
    // for anti-aliasing.
    RectD device(clampCoord(m_clipBox.x1, kSafeCoord), clampCoord(m_clipBox.y1, kSafeCoord),
                 clampCoord(m_clipBox.x2, kSafeCoord), clampCoord(m_clipBox.y2, kSafeCoord));
    // normalize swaps corners given in reverse order, so (300, 0, 0, 300) works as (0, 0, 300,
    // 300).
    device.normalize();
    device.x1 = std::max(device.x1, 0.0);
    device.y1 = std::max(device.y1, 0.0);
    device.x2 = std::min(device.x2, double(m_rbuf.width()));
    device.y2 = std::min(device.y2, double(m_rbuf.height()));
    const RectD nothing(0.0, 0.0, -1.0, -1.0);
    if (device.x1 > device.x2 || device.y1 > device.y2) {
        // A clip box wholly outside the buffer yields an inverted box, which no segment lies in.
        return nothing;
    }
    constexpr double kAntiAliasing = 1.0;
    device.x1 -= kAntiAliasing;
    device.y1 -= kAntiAliasing;
    device.x2 += kAntiAliasing;
    device.y2 += kAntiAliasing;

    // A transformation without an inverse flattens every stroke to nothing.
    agg::trans_affine inverse(m_transform);
    inverse.invert();
    const double cornersX[4] = {device.x1, device.x2, device.x2, device.x1};
    const double cornersY[4] = {device.y1, device.y1, device.y2, device.y2};
    RectD box(HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    for (int i = 0; i < 4; ++i) {
        double x = cornersX[i];
        double y = cornersY[i];
        // The four device corners are taken back into path units. Their bounding box covers the
        // device box even when the transform rotates it.
        inverse.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return nothing;
        }
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x);
        box.y2 = std::max(box.y2, y);
    }

    // How far the stroke reaches from its line, in path units and half widths: one for
    // the sides, round caps and joins and the inner side of every join, the square root
    // of 2 for the corners of square caps, the miter limit and one more for a miter and
    // the cut corners of one beyond the limit.
    const bool mitered = m_lineJoin == JoinMiter || m_lineJoin == JoinMiterRevert || m_lineJoin == JoinMiterRound;
    // With width 4 and a round join the reach is 2 * sqrt(2), about 2.83; with a miter join and a
    // miter limit of 4 it is 2 * 5 = 10.
    const double reach = std::fabs(m_lineWidth) * 0.5
        * std::max(std::sqrt(2.0), mitered ? m_convDashStroke.miter_limit() + 1.0 : 0.0);
    box.x1 -= reach;
    box.y1 -= reach;
    box.x2 += reach;
    box.y2 += reach;
    return box;
}

double Agg2D::largestScale() const
{
    const agg::trans_affine& t = m_transform;
    // The largest stretch of the 2x2 part: a scale of (3, 1) gives 2 + 1 = 3, and a rotation alone
    // gives 1.
    return std::hypot((t.sx + t.sy) * 0.5, (t.shy - t.shx) * 0.5)
        + std::hypot((t.sx - t.sy) * 0.5, (t.shy + t.shx) * 0.5);
}

double Agg2D::dashCoverShare() const
{
    double period = 0.0;
    double dashLength = 0.0;
    double dashCount = 0.0;
    for (size_t i = 0; i + 1 < m_dashes.size(); i += 2) {
        period += m_dashes[i] + m_dashes[i + 1];
        dashLength += m_dashes[i];
        // A dash of no length strokes nothing, not even its caps.
        dashCount += m_dashes[i] > 0.0 ? 1.0 : 0.0;
    }
    if (!(period > 0.0)) {
        return 0.0;
    }
    if (m_lineCap == CapButt) {
        // Dashes {3, 1} give 0.75.
        return dashLength / period;
    }
    // Round and square caps lengthen every dash by half the width at each end.
    return std::min(1.0, (dashLength + dashCount * std::fabs(m_lineWidth)) / period);
}

double Agg2D::subPixelDashShare() const
{
    // -1 means real dashes are drawn. Gradient lines are excluded because the averaged stroke
    // scales only m_lineColor's alpha.
    if (!m_dashEnabled || !m_dashAdvances || m_dashes.empty() || m_lineGradientFlag != Solid) {
        return -1.0;
    }
    double period = 0.0;
    for (const double length : m_dashes) {
        period += length;
    }
    // A period under a pixel along the line's own direction but a pixel or more along
    // another would still lose the dashes of a line running that other way.
    if (!(period > 0.0) || !(period * largestScale() < 1.0)) {
        return -1.0;
    }
    return dashCoverShare();
}

bool Agg2D::capsCloseGaps() const
{
    // Decides whether round or square caps cover every gap so fully that the dashed line looks
    // solid to within 1/256 pixel.
    if (!dashed() || m_dashes.empty() || m_lineCap == CapButt) {
        return false;
    }
    const double halfWidth = std::fabs(m_lineWidth) * 0.5;
    const double scale = largestScale();
    constexpr double kPrecision = 1.0 / 256.0;
    for (size_t i = 0; i + 1 < m_dashes.size(); i += 2) {
        const double dash = m_dashes[i];
        const double gap = m_dashes[i + 1];
        // A dash of no length has no caps.
        if (!(dash > 0.0) || !(gap <= 2.0 * halfWidth)) {
            return false;
        }
        // Two round caps' circles meet in the gap's middle short of the line's edge by
        // the radius less the half chord there; square caps cover at least as much.
        const double halfGap = gap * 0.5;
        // With half width 2 and gap 1 the notch is 2 - sqrt(3.75), about 0.064, deeper than 1/256
        // at scale 1, so real dashes are drawn.
        const double notch = halfWidth - std::sqrt(halfWidth * halfWidth - halfGap * halfGap);
        if (!(notch * scale <= kPrecision)) {
            return false;
        }
    }
    return true;
}

double Agg2D::dashesAtMost(const RectD& box)
{
    // An upper bound on the dashes the generator will produce inside box, found by walking the
    // flattened path without dashing it.
    double period = 0.0;
    for (const double length : m_dashes) {
        period += length;
    }
    if (!(period > 0.0)) {
        return 0.0;
    }
    // The number of dashes in one period, one per pair.
    const double perPeriod = double(m_dashes.size() / 2);
    double count = 0.0;
    double run = 0.0;
    bool inRun = false;
    auto endRun = [&]() {
        if (inRun) {
            // Each run inside the box may hold its length in periods plus part of one at each end.
            // Pairs {2, 2} over a run of length 10 count 1 * (2.5 + 1) + 1 = 4.5.
            count += perPeriod * (run / period + 1.0) + 1.0;
        }
        inRun = false;
        run = 0.0;
    };
    auto segment = [&](double x1, double y1, double x2, double y2) {
        if (x1 == x2 && y1 == y2) {
            // The dash generator passes over a repeated vertex.
            return;
        }
        // Most of a long way lies beyond the tile: its length is measured only where it
        // reaches the box.
        double t0 = 0.0;
        double t1 = 1.0;
        // The segment counts only over [t0, t1] as returned for the box. No overlap ends the
        // current run.
        if (!ClippedDashGenerator::segmentInBox(x1, y1, x2, y2, box.x1, box.y1, box.x2, box.y2, t0, t1)
            || !(t1 > t0)) {
            endRun();
            return;
        }
        const double length = std::hypot(x2 - x1, y2 - y1);
        // An infinite length cannot be budgeted, so the run ends and the segment adds nothing.
        if (!std::isfinite(length)) {
            endRun();
            return;
        }
        // Coming into the box starts a dash anew, leaving it ends the one under way.
        if (t0 > 0.0) {
            endRun();
        }
        run += (t1 - t0) * length;
        inRun = true;
        if (t1 < 1.0) {
            endRun();
        }
    };
    double startX = 0.0;
    double startY = 0.0;
    double lastX = 0.0;
    double lastY = 0.0;
    bool started = false;
    double x = 0.0;
    double y = 0.0;
    unsigned cmd = 0;
    m_convCurve.rewind(0);
    // m_convCurve is the dash converter's source, so the count sees the same segments the dashes
    // are cut from.
    while (!agg::is_stop(cmd = m_convCurve.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            endRun();
            startX = lastX = x;
            startY = lastY = y;
            started = true;
        } else if (agg::is_vertex(cmd)) {
            if (started) {
                segment(lastX, lastY, x, y);
            }
            lastX = x;
            lastY = y;
        } else if (agg::is_close(cmd) && started) {
            // Closing adds the segment back to the subpath's start.
            segment(lastX, lastY, startX, startY);
            lastX = startX;
            lastY = startY;
        }
    }
    endRun();
    return count;
}

void Agg2D::renderStroke()
{
    ClippedDashGenerator& dashes = m_convDash.generator();
    // Reset for each stroke, so the allowance is charged only for this stroke's dashes.
    dashes.resetDashCount();
    // There are three outcomes: real dashes, one solid stroke, or one solid stroke with its alpha
    // scaled by share.
    double share = subPixelDashShare();
    if (share < 0.0 && capsCloseGaps()) {
        // The dashes would draw the undashed line, each a piece of its full width.
        share = 1.0;
    }
    if (share < 0.0 && dashed()) {
        const RectD box = dashClipBox();
        // The estimated cost of a dash is its width in device pixels plus a fixed overhead; width
        // 2 at scale 1.5 gives 3 + DASH_OVERHEAD.
        const double perDash = std::fabs(m_lineWidth) * largestScale() + DASH_OVERHEAD;
        // Where the work is unbounded, the walk over the path that bounds it is left out.
        if (m_dashAllowance == HUGE_VAL || dashesAtMost(box) * perDash <= m_dashAllowance) {
            // The box comes from dashClipBox, in path units widened by the stroke's reach.
            dashes.clipBox(box.x1, box.y1, box.x2, box.y2);
            addToRasterizer(m_dashStrokeTransform);
            render(false);
            // The charge counts dashes actually drawn. Once the allowance is spent, a later dashed
            // stroke with any dash in its box takes the averaged line.
            m_dashAllowance -= double(dashes.dashCount()) * perDash;
            return;
        }
        // Past the allowance the dashes draw what they cover on average, as a pattern
        // finer than a pixel does.
        share = dashCoverShare();
    }
    if (share < 0.0) {
        addStrokePath();
        render(false);
        return;
    }
    // The weaker colour is this stroke's only, even when rendering throws.
    struct ColorRestore {
        Color& color;
        const Color saved;
        // Puts the colour back on leaving, whether by return or by exception.
        ~ColorRestore() { color = saved; }
    } restore{m_lineColor, m_lineColor};
    // Alpha 200 with share 0.625 gives 125. A share that rounds alpha down to 0 draws nothing.
    m_lineColor.a = Color::value_type(std::lround(restore.saved.a * share));
    if (m_lineColor.a) {
        addStrokePath();
        render(false);
    }
}

void Agg2D::addStrokePath()
{
    // The plain stroker skips curve conversion and the transform; isPlainPath allows it only when
    // neither would change anything.
    if (isPlainPath()) {
        addToRasterizer(m_plainStroke);
    } else {
        addToRasterizer(m_strokeTransform);
    }
}

void Agg2D::drawPath(DrawPathFlag flag)
{
    // The rasteriser is emptied first so that no earlier shape is rendered again.
    m_rasterizer.reset();
    switch (flag) {
    case FillOnly:
        if (m_fillColor.a) {
            // The same shortcut as for strokes: the raw path when the transform is exactly the
            // identity and the path has no curves.
            if (isPlainPath()) {
                addToRasterizer(m_path);
            } else {
                addToRasterizer(m_pathTransform);
            }
            render(true);
        }
        break;
    case StrokeOnly:
        // A transparent line, or a width of zero or less, draws no stroke.
        if (m_lineColor.a && m_lineWidth > 0.0) {
            renderStroke();
        }
        break;
    case FillAndStroke:
        if (m_fillColor.a) {
            // Here the fill always takes the transformed chain, without the plain-path shortcut.
            addToRasterizer(m_pathTransform);
            render(true);
        }
        if (m_lineColor.a && m_lineWidth > 0.0) {
            // Reset between fill and stroke so the stroke does not draw the fill's cells a second
            // time.
            m_rasterizer.reset();
            renderStroke();
        }
        break;
    case FillWithLineColor:
        if (m_lineColor.a) {
            addToRasterizer(m_pathTransform);
            // Fills the path's area and renders it in the line colour.
            render(false);
        }
        break;
    }
}

void Agg2D::render(bool fillColor)
{
    if (m_blendMode == BlendAlpha) {
        // The plain renderers serve alpha blending. Any other mode goes through the compositing
        // renderers with the operation blendMode set.
        Agg2DRenderer::render(*this, m_renBase, m_renSolid, fillColor);
    } else {
        Agg2DRenderer::render(*this, m_renBaseComp, m_renSolidComp, fillColor);
    }
}

void Agg2D::render(FontRasterizer& ras, FontScanline& sl)
{
    if (m_blendMode == BlendAlpha) {
        Agg2DRenderer::render(*this, m_renBase, m_renSolid, ras, sl);
    } else {
        Agg2DRenderer::render(*this, m_renBaseComp, m_renSolidComp, ras, sl);
    }
}

// ---------------------------------------------------------------------------------
// Patterns

void Agg2D::patternFill(Image& img)
{
    // Tiles the image over the current path. The repeat mode wraps images of any size and uses
    // masks for power-of-two sizes.
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    // The stored vertices, untransformed: the tiling belongs to the device.
    m_rasterizer.reset();
    addToRasterizer(m_path);

    typedef agg::image_accessor_wrap<PixFormat, agg::wrap_mode_repeat_auto_pow2, agg::wrap_mode_repeat_auto_pow2>
        ImageSource;
    PixFormat pixImage(img.renBuf);
    ImageSource source(pixImage);
    // With offsets 0, 0 the tiling starts at the device origin, whatever the path is.
    agg::span_pattern_rgba<ImageSource> sg(source, 0, 0);
    // Renders through the alpha-blending renderer whatever m_blendMode is.
    RendererBase renBase(m_renBase);
    agg::render_scanlines_aa(m_rasterizer, m_scanline, renBase, m_allocator, sg);
}

Agg2D::LinePattern::LinePattern(const Image& img)
    : m_width(std::max(0, img.width())), m_height(std::max(0, img.height())), m_pattern(m_filter)
{
    if (m_width > 0 && m_height > 0) {
        // The pixel source reads through a view of its own.
        Image view = img;
        m_pattern.create(pattern_src_brightness_to_alpha_rgba8(view));
    }
}

std::size_t Agg2D::LinePattern::bytes() const
{
    if (m_width <= 0 || m_height <= 0) {
        return 0;
    }
    // The copy has a border as wide as the filter reads on every side, and a row table.
    const std::size_t border = 2 * (std::size_t(m_filter.dilation()) + 1);
    const std::size_t rows = std::size_t(m_height) + border;
    return (std::size_t(m_width) + border) * rows * sizeof(Color) + rows * sizeof(Color*);
}

template <class Pattern> void Agg2D::renderPatternStroke(Image& img)
{
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    typedef agg::pattern_filter_bilinear_rgba<Color> Filter;

    // The pattern, filter and source are built for this call only; a LinePattern builds them once
    // for reuse.
    pattern_src_brightness_to_alpha_rgba8 source(img);
    Filter filter;
    Pattern pattern(filter);
    pattern.create(source);
    // The image height is passed on as the stroke thickness, which sets the clip margin.
    renderPatternStroke(pattern, img.height());
}

template <class Pattern> void Agg2D::renderPatternStroke(Pattern& pattern, int thickness)
{
    typedef agg::renderer_outline_image<RendererBase, Pattern> Renderer;
    typedef agg::rasterizer_outline_aa<Renderer, agg::line_coord> OutlineRasterizer;

    Renderer ren(m_renBase, pattern);
    // The pattern is drawn unscaled and starts at phase 0 on each call.
    ren.scale_x(1.0);
    ren.start_x(0.0);
    // The base renderer clips the pixels; this box only spares walking the pixels of
    // lines far outside it, so it is wider than the buffer by the line's thickness.
    if (m_renBase.xmin() <= m_renBase.xmax() && m_renBase.ymin() <= m_renBase.ymax()) {
        // A pattern 10 pixels thick on a 256 x 256 clip gets a box from -14 to 270 on each axis.
        const double margin = double(thickness) + 4.0;
        ren.clip_box(m_renBase.xmin() - margin, m_renBase.ymin() - margin, m_renBase.xmax() + 1 + margin,
                     m_renBase.ymax() + 1 + margin);
    } else {
        // An empty clip means nothing is drawn at all.
        return;
    }
    OutlineRasterizer ras(ren);
    ras.line_join(agg::outline_miter_accurate_join);
    ras.round_cap(false);

    // The pattern's phase carries on from line to line; only its remainder matters, and
    // keeping it small keeps the renderer's fixed-point position from overflowing.
    const double patternPeriod = double(pattern.pattern_width()) / agg::line_subpixel_scale;
    auto advanceStart = [&](double distance) {
        // A period of 16 with start 10, advanced by 9, gives 3.
        ren.start_x(patternPeriod > 0.0 ? std::fmod(ren.start_x() + distance, patternPeriod) : 0.0);
    };

    // Draws one polyline (pairs of coordinates in m_polyline). Lines that reach out of
    // the safe range are cut to it; the pattern keeps its phase along them.
    auto drawPolyline = [&](bool closed) {
        const size_t n = m_polyline.size() / 2;
        if (n < 2) {
            return;
        }
        // The carried phase is folded to less than one period before each polyline.
        advanceStart(0.0);
        bool inside = true;
        for (size_t i = 0; i < n && inside; ++i) {
            inside = std::fabs(m_polyline[2 * i]) < kSafePatternCoord &&
                     std::fabs(m_polyline[2 * i + 1]) < kSafePatternCoord;
        }
        // The common case: every point is in range and goes to the rasteriser unchanged.
        if (inside) {
            ras.move_to_d(m_polyline[0], m_polyline[1]);
            for (size_t i = 1; i < n; ++i) {
                ras.line_to_d(m_polyline[2 * i], m_polyline[2 * i + 1]);
            }
            ras.render(closed);
            return;
        }
        if (closed) {
            // A closed polyline that needs cutting is drawn open with its first point repeated at
            // the end, so the closing segment is cut like the others.
            m_polyline.push_back(m_polyline[0]);
            m_polyline.push_back(m_polyline[1]);
        }
        const size_t count = m_polyline.size() / 2;
        double skipped = 0.0;
        size_t runLength = 0;
        auto flush = [&]() {
            // A run of one point is a move with no line, so only runs of two or more points are
            // rendered.
            if (runLength >= 2) {
                ras.render(false);
            }
            runLength = 0;
        };
        for (size_t i = 1; i < count; ++i) {
            // Clamping to 1e300 turns infinities into finite values and NaN into 0. A segment
            // whose length still overflows is dropped without advancing the phase.
            const double x1 = clampCoord(m_polyline[2 * i - 2], 1e300);
            const double y1 = clampCoord(m_polyline[2 * i - 1], 1e300);
            const double x2 = clampCoord(m_polyline[2 * i], 1e300);
            const double y2 = clampCoord(m_polyline[2 * i + 1], 1e300);
            const double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
            double t0 = 0.0;
            double t1 = 1.0;
            const double safe = kSafePatternCoord;
            if (!std::isfinite(len)
                || !ClippedDashGenerator::segmentInBox(x1, y1, x2, y2, -safe, -safe, safe, safe, t0, t1)) {
                flush();
                if (std::isfinite(len)) {
                    skipped += len;
                }
                continue;
            }
            // A new run starts when the segment enters from outside or when no run is under way.
            // The phase first advances by the length skipped, so the pattern stays where it would
            // be on the uncut line.
            if (t0 > 0.0 || runLength == 0) {
                flush();
                skipped += t0 * len;
                advanceStart(std::fmod(skipped, patternPeriod > 0.0 ? patternPeriod : 1.0));
                skipped = 0.0;
                ras.move_to_d(x1 + (x2 - x1) * t0, y1 + (y2 - y1) * t0);
                runLength = 1;
            }
            ras.line_to_d(x1 + (x2 - x1) * t1, y1 + (y2 - y1) * t1);
            ++runLength;
            if (t1 < 1.0) {
                flush();
                // The part after the exit point counts toward the next run's phase.
                skipped += (1.0 - t1) * len;
            }
        }
        flush();
    };

    m_polyline.clear();
    double x = 0;
    double y = 0;
    unsigned cmd;
    m_path.rewind(0);
    // Subpaths are gathered into m_polyline and drawn at each move or end-of-polygon command, and
    // once more at the end for an unterminated last subpath.
    while (!agg::is_stop(cmd = m_path.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            drawPolyline(false);
            m_polyline.clear();
            m_polyline.push_back(x);
            m_polyline.push_back(y);
        } else if (agg::is_end_poly(cmd)) {
            const bool closed = agg::is_closed(cmd);
            if (m_polyline.size() >= 2) {
                const double sx = m_polyline[0];
                const double sy = m_polyline[1];
                drawPolyline(closed);
                m_polyline.clear();
                if (closed) {
                    // A closed polyline continues from its start point.
                    m_polyline.push_back(sx);
                    m_polyline.push_back(sy);
                }
            }
        } else if (agg::is_vertex(cmd)) {
            m_polyline.push_back(x);
            m_polyline.push_back(y);
        }
    }
    drawPolyline(false);
    m_polyline.clear();
}

void Agg2D::patternStroke(Image& img)
{
    // Builds a new pattern on every call; the LinePattern overload reuses one that is already
    // built.
    renderPatternStroke<agg::line_image_pattern<agg::pattern_filter_bilinear_rgba<Color>>>(img);
}

void Agg2D::patternStrokePow2(Image& img)
{
    renderPatternStroke<agg::line_image_pattern_pow2<agg::pattern_filter_bilinear_rgba<Color>>>(img);
}

void Agg2D::patternStroke(LinePattern& pattern)
{
    if (pattern.width() <= 0 || pattern.height() <= 0) {
        return;
    }
    renderPatternStroke(pattern.m_pattern, pattern.height());
}

// ---------------------------------------------------------------------------------
// Text

void Agg2D::flipText(bool flip)
{
    // While flip_y is on, text() negates its vertical alignment offset.
    m_fontEngine.flip_y(flip);
}

void Agg2D::font(const char* fileName, double height, bool /*bold*/, bool /*italic*/, FontCacheType ch,
                 double angle)
{
    m_textAngle = angle;
    m_fontHeight = height;
    m_fontCacheType = ch;
    // The vector cache loads outlines that are drawn as paths; the raster cache loads 8-bit grey
    // glyph bitmaps.
    m_fontEngine.load_font(fileName, 0, ch == VectorFontCache ? agg::glyph_ren_outline : agg::glyph_ren_agg_gray8);
    m_fontEngine.hinting(m_textHints);
    // Outline heights stay in world units and pass through the transform with the path. Raster
    // glyphs are made at device size, so their height is converted first.
    m_fontEngine.height(ch == VectorFontCache ? height : worldToScreen(height));
}

void Agg2D::setFontHeight(float height)
{
    m_fontHeight = height;
    // The same rule as in font: a world height for outlines and a device height for raster glyphs,
    // with the font file unchanged.
    m_fontEngine.height(m_fontCacheType == VectorFontCache ? m_fontHeight : worldToScreen(m_fontHeight));
}

double Agg2D::fontHeight() const
{
    return m_fontHeight;
}

void Agg2D::textAlignment(TextAlignment alignX, TextAlignment alignY)
{
    m_textAlignX = alignX;
    m_textAlignY = alignY;
}

bool Agg2D::textHints() const
{
    return m_textHints;
}

void Agg2D::textHints(bool hints)
{
    m_textHints = hints;
}

const agg::glyph_cache* Agg2D::glyph(unsigned code)
{
    // Codes up to 0xFFFF go through the cache manager. Wider codes are rendered into m_wideGlyph
    // afresh on each call.
    if (code <= 0xFFFF) {
        return m_fontCacheManager.glyph(code);
    }
    if (!m_fontEngine.prepare_glyph(code)) {
        return nullptr;
    }
    // At least one byte, so data() gives a usable pointer even for an empty glyph.
    m_wideGlyphData.resize(std::max(1u, m_fontEngine.data_size()));
    m_fontEngine.write_glyph_to(m_wideGlyphData.data());
    m_wideGlyph.glyph_index = m_fontEngine.glyph_index();
    m_wideGlyph.data = m_wideGlyphData.data();
    m_wideGlyph.data_size = m_fontEngine.data_size();
    m_wideGlyph.data_type = m_fontEngine.data_type();
    m_wideGlyph.bounds = m_fontEngine.bounds();
    m_wideGlyph.advance_x = m_fontEngine.advance_x();
    m_wideGlyph.advance_y = m_fontEngine.advance_y();
    // The returned glyph is overwritten by the next wide code, so it stays valid only until then.
    return &m_wideGlyph;
}

double Agg2D::textWidth(const std::vector<unsigned int>& str)
{
    // Sums the advances and the kerning between consecutive glyphs that were found. Codes the font
    // lacks are skipped, and kerning pairs the glyphs on either side of them.
    double x = 0;
    double y = 0;
    bool first = true;
    unsigned previousIndex = 0;
    for (unsigned int code : str) {
        const agg::glyph_cache* g = glyph(code);
        if (g == nullptr) {
            continue;
        }
        if (!first) {
            m_fontEngine.add_kerning(previousIndex, g->glyph_index, &x, &y);
        }
        x += g->advance_x;
        y += g->advance_y;
        first = false;
        previousIndex = g->glyph_index;
    }
    // Raster glyph advances are in device pixels, so they are converted back to world units.
    return m_fontCacheType == VectorFontCache ? x : screenToWorld(x);
}

void Agg2D::text(double x, double y, const std::vector<unsigned int>& str, bool roundOff, double ddx, double ddy)
{
    double dx = 0.0;
    double dy = 0.0;
    switch (m_textAlignX) {
    case AlignCenter:
        // Centring shifts the text left by half its width; right alignment shifts it by the whole
        // width.
        dx = -textWidth(str) * 0.5;
        break;
    case AlignRight:
        dx = -textWidth(str);
        break;
    default:
        break;
    }

    double asc = fontHeight();
    // The ascent is the height of the 'H' glyph's bounds when the font has that glyph, and
    // otherwise the font height.
    const agg::glyph_cache* tall = m_fontCacheManager.glyph('H');
    if (tall != nullptr) {
        asc = tall->bounds.y2 - tall->bounds.y1;
    }
    if (m_fontCacheType == RasterFontCache) {
        asc = screenToWorld(asc);
    }
    switch (m_textAlignY) {
    case AlignCenter:
        dy = -asc * 0.5;
        break;
    case AlignTop:
        dy = -asc;
        break;
    default:
        break;
    }
    if (m_fontEngine.flip_y()) {
        // With flipped text the vertical offset changes sign: centred text with ascent 10 moves by
        // +5 instead of -5.
        dy = -dy;
    }

    double startX = x + dx;
    double startY = y + dy;
    if (roundOff) {
        // Rounding truncates toward zero and happens before the extra ddx, ddy offset is added.
        startX = std::trunc(startX);
        startY = std::trunc(startY);
    }
    startX += ddx;
    startY += ddy;

    agg::trans_affine mtx;
    // Glyph outlines rotate by m_textAngle about the given anchor (x, y), not about the aligned
    // start.
    mtx *= agg::trans_affine_translation(-x, -y);
    mtx *= agg::trans_affine_rotation(m_textAngle);
    mtx *= agg::trans_affine_translation(x, y);
    agg::conv_transform<FontCacheManager::path_adaptor_type> glyphOutline(m_fontCacheManager.path_adaptor(), mtx);

    if (m_fontCacheType == RasterFontCache) {
        // Raster glyphs are positioned in device space.
        worldToScreen(startX, startY);
    }

    unsigned previousIndex = 0;
    bool havePrevious = false;
    for (size_t i = 0; i < str.size(); ++i) {
        const agg::glyph_cache* g = glyph(str[i]);
        if (g == nullptr) {
            continue;
        }
        // Kerning applies only after a glyph that was found.
        if (i > 0 && havePrevious) {
            m_fontEngine.add_kerning(previousIndex, g->glyph_index, &startX, &startY);
        }
        previousIndex = g->glyph_index;
        havePrevious = true;

        // Positions beyond the rasterisers' integer range cannot be visible.
        if (isSafePosition(startX, startY)) {
            m_fontCacheManager.init_embedded_adaptors(g, startX, startY);
            if (g->data_type == agg::glyph_data_outline) {
                m_path.remove_all();
                m_path.concat_path(glyphOutline, 0);
                // Each outline glyph replaces m_path and is filled and stroked through drawPath
                // with the surface's colours.
                drawPath(FillAndStroke);
            } else if (g->data_type == agg::glyph_data_gray8) {
                // Grey glyph bitmaps are rendered straight from the cache manager's scanline
                // adaptor.
                render(m_fontCacheManager.gray8_adaptor(), m_fontCacheManager.gray8_scanline());
            }
        }
        // The advance applies even to a glyph skipped as unsafe, so later glyphs keep their
        // places.
        startX += g->advance_x;
        startY += g->advance_y;
    }
}

// ---------------------------------------------------------------------------------
// Images

void Agg2D::imageFilter(ImageFilter f)
{
    // The table always belongs to the current filter; making it costs more than the
    // rest of a surface's set-up.
    if (f == m_imageFilter) {
        return;
    }
    m_imageFilter = f;
    switch (f) {
    case NoFilter:
        // NoFilter leaves the previous table in place.
        break;
    case Bilinear:
        m_imageFilterLut.calculate(agg::image_filter_bilinear(), true);
        break;
    case Hanning:
        m_imageFilterLut.calculate(agg::image_filter_hanning(), true);
        break;
    case Hermite:
        m_imageFilterLut.calculate(agg::image_filter_hermite(), true);
        break;
    case Quadric:
        m_imageFilterLut.calculate(agg::image_filter_quadric(), true);
        break;
    case Bicubic:
        m_imageFilterLut.calculate(agg::image_filter_bicubic(), true);
        break;
    case CatRom:
        m_imageFilterLut.calculate(agg::image_filter_catrom(), true);
        break;
    case Spline16:
        m_imageFilterLut.calculate(agg::image_filter_spline16(), true);
        break;
    case Spline36:
        m_imageFilterLut.calculate(agg::image_filter_spline36(), true);
        break;
    case Blackman144:
        m_imageFilterLut.calculate(agg::image_filter_blackman144(), true);
        break;
    }
}

Agg2D::ImageFilter Agg2D::imageFilter() const
{
    return m_imageFilter;
}

void Agg2D::imageResample(ImageResample f)
{
    m_imageResample = f;
}

Agg2D::ImageResample Agg2D::imageResample() const
{
    return m_imageResample;
}

void Agg2D::renderImage(const Image& img, int x1, int y1, int x2, int y2, const double* parl)
{
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    // Maps the image rectangle (x1, y1)-(x2, y2) onto the parallelogram and then through the
    // current transform. The inverse takes device pixels back to image coordinates for sampling.
    agg::trans_affine mtx(double(x1), double(y1), double(x2), double(y2), parl);
    mtx *= m_transform;
    mtx.invert();

    m_rasterizer.reset();
    // The current path, transformed, bounds the pixels drawn. transformImage builds that path
    // first, while transformImagePath uses whatever path is already there.
    addToRasterizer(m_pathTransform);

    Interpolator interpolator(mtx);
    if (m_blendMode == BlendAlpha) {
        Agg2DRenderer::renderImage(*this, img, m_renBase, interpolator);
    } else {
        Agg2DRenderer::renderImage(*this, img, m_renBaseComp, interpolator);
    }
}

void Agg2D::transformImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1, double dstY1,
                           double dstX2, double dstY2)
{
    resetPath();
    moveTo(dstX1, dstY1);
    lineTo(dstX2, dstY1);
    lineTo(dstX2, dstY2);
    lineTo(dstX1, dstY2);
    closePolygon();
    // The three corners are the destination rectangle's (x1, y1), (x2, y1) and (x2, y2).
    const double parallelogram[6] = {dstX1, dstY1, dstX2, dstY1, dstX2, dstY2};
    renderImage(img, imgX1, imgY1, imgX2, imgY2, parallelogram);
}

void Agg2D::transformImage(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2)
{
    transformImage(img, 0, 0, img.width(), img.height(), dstX1, dstY1, dstX2, dstY2);
}

void Agg2D::transformImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                           const double* parallelogram)
{
    resetPath();
    moveTo(parallelogram[0], parallelogram[1]);
    lineTo(parallelogram[2], parallelogram[3]);
    lineTo(parallelogram[4], parallelogram[5]);
    // The fourth corner completes the parallelogram as p0 + p2 - p1.
    lineTo(parallelogram[0] + parallelogram[4] - parallelogram[2],
           parallelogram[1] + parallelogram[5] - parallelogram[3]);
    closePolygon();
    renderImage(img, imgX1, imgY1, imgX2, imgY2, parallelogram);
}

void Agg2D::transformImage(const Image& img, const double* parallelogram)
{
    transformImage(img, 0, 0, img.width(), img.height(), parallelogram);
}

void Agg2D::transformImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                               double dstY1, double dstX2, double dstY2)
{
    // Unlike transformImage, the path is left as it is and clips the image.
    const double parallelogram[6] = {dstX1, dstY1, dstX2, dstY1, dstX2, dstY2};
    renderImage(img, imgX1, imgY1, imgX2, imgY2, parallelogram);
}

void Agg2D::transformImagePath(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2)
{
    transformImagePath(img, 0, 0, img.width(), img.height(), dstX1, dstY1, dstX2, dstY2);
}

void Agg2D::transformImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                               const double* parallelogram)
{
    renderImage(img, imgX1, imgY1, imgX2, imgY2, parallelogram);
}

void Agg2D::transformImagePath(const Image& img, const double* parallelogram)
{
    renderImage(img, 0, 0, img.width(), img.height(), parallelogram);
}

void Agg2D::blendImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                       unsigned int alpha)
{
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    // Only the position is transformed; the image is blended unscaled, pixel for pixel.
    worldToScreen(dstX, dstY);
    if (!isSafePosition(dstX, dstY)) {
        return;
    }
    PixFormat pixImage(img.renBuf);
    const Rect r(imgX1, imgY1, imgX2, imgY2);
    // Round down, not toward zero: a symbol that straddles a tile border sits at 252.5 in
    // one tile and at -3.5 in the next, and both must land on the same device column.
    const int dx = int(std::floor(dstX)) - imgX1;
    const int dy = int(std::floor(dstY)) - imgY1;
    // Only the low byte of alpha counts, so 256 becomes a cover of 0.
    const agg::cover_type cover = agg::cover_type(alpha & 0xFF);
    if (m_blendMode == BlendAlpha) {
        m_renBase.blend_from(pixImage, &r, dx, dy, cover);
    } else {
        m_renBaseComp.blend_from(pixImage, &r, dx, dy, cover);
    }
}

void Agg2D::blendImage(Image& img, double dstX, double dstY, unsigned int alpha)
{
    // The source rectangle is inclusive, so width - 1 and height - 1 name the last column and row.
    blendImage(img, 0, 0, img.width() - 1, img.height() - 1, dstX, dstY, alpha);
}

void Agg2D::blendImage(Image& img, agg::trans_affine& mtx)
{
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    agg::trans_affine inverse(mtx);
    // The whole buffer is rasterised. Outside the image the span generator supplies transparent
    // black, so only the image's area changes.
    inverse.invert();
    Interpolator interpolator(inverse);

    typedef agg::span_image_filter_rgba_bilinear_clip<PixFormat, Interpolator> SpanGen;
    PixFormat pixImage(img.renBuf);
    SpanGen sg(pixImage, Color(0, 0, 0, 0), interpolator);

    const double w = m_rbuf.width();
    const double h = m_rbuf.height();
    resetPath();
    moveTo(0, 0);
    lineTo(0, h);
    lineTo(w, h);
    lineTo(w, 0);
    moveTo(0, 0);

    m_rasterizer.reset();
    addToRasterizer(m_path);
    RendererBase renBase(m_renBase);
    agg::render_scanlines_aa(m_rasterizer, m_scanline, renBase, m_allocator, sg);
}

void Agg2D::blendImageTransformed(Image& img, const agg::trans_affine& mtx)
{
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    const double determinant = mtx.determinant();
    // A singular or non-finite matrix has no inverse to sample through, so nothing is drawn; a
    // scale of 0 on either axis is one such case.
    if (!std::isfinite(determinant) || std::fabs(determinant) < agg::affine_epsilon) {
        return;
    }
    agg::trans_affine inverse(mtx);
    inverse.invert();
    // The image's outline grown by a pixel on every side: bilinear sampling fades the
    // image out there, so every pixel it reaches is covered in full.
    const double w = img.width();
    const double h = img.height();
    double corners[8] = {-1.0, -1.0, w + 1.0, -1.0, w + 1.0, h + 1.0, -1.0, h + 1.0};
    for (int i = 0; i < 4; ++i) {
        mtx.transform(&corners[2 * i], &corners[2 * i + 1]);
        // A corner outside the safe range skips the whole image rather than clipping it.
        if (!isSafePosition(corners[2 * i], corners[2 * i + 1])) {
            return;
        }
    }
    m_rasterizer.reset();
    // Set by hand because the corners go to the rasteriser directly, not through addToRasterizer.
    m_rasterizerHolds = true;
    m_rasterizer.move_to_d(corners[0], corners[1]);
    for (int i = 1; i < 4; ++i) {
        m_rasterizer.line_to_d(corners[2 * i], corners[2 * i + 1]);
    }
    m_rasterizer.close_polygon();

    Interpolator interpolator(inverse);
    typedef agg::span_image_filter_rgba_bilinear_clip<PixFormat, Interpolator> SpanGen;
    PixFormat pixImage(img.renBuf);
    SpanGen sg(pixImage, Color(0, 0, 0, 0), interpolator);
    if (m_blendMode == BlendAlpha) {
        agg::render_scanlines_aa(m_rasterizer, m_scanline, m_renBase, m_allocator, sg);
    } else {
        agg::render_scanlines_aa(m_rasterizer, m_scanline, m_renBaseComp, m_allocator, sg);
    }
}

void Agg2D::copyImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY)
{
    if (img.width() <= 0 || img.height() <= 0) {
        return;
    }
    // Copies pixels over the target without blending and whatever the blend mode. Only the
    // position is transformed, rounded down as in blendImage.
    worldToScreen(dstX, dstY);
    if (!isSafePosition(dstX, dstY)) {
        return;
    }
    const Rect r(imgX1, imgY1, imgX2, imgY2);
    m_renBase.copy_from(img.renBuf, &r, int(std::floor(dstX)) - imgX1, int(std::floor(dstY)) - imgY1);
}

void Agg2D::copyImage(Image& img, double dstX, double dstY)
{
    // The source rectangle is inclusive, as in blendImage.
    copyImage(img, 0, 0, img.width() - 1, img.height() - 1, dstX, dstY);
}
