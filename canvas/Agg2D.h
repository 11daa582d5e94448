#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_conv_adaptor_vcgen.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_font_cache_manager.h>
#include <agg_image_filters.h>
#include <agg_path_storage.h>
#include <agg_pattern_filters_rgba.h>
#include <agg_rasterizer_sl_clip.h>
#include <agg_renderer_base.h>
#include <agg_renderer_outline_image.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include "canvas/AggCellSort.h"
#include "canvas/AggPixelBlend.h"
#include "canvas/ClippedDashGenerator.h"
#include "canvas/FontEngineFreetype.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The drawing context: fills and strokes anti-aliased paths, shapes, images and text
// into one caller-owned buffer of 32-bit pixels in the byte order blue, green, red,
// alpha (not premultiplied). The surface never owns pixels.
//
// Drawing state (colours, widths, dashes, font, transformation) survives `attach`
// once the surface is initialised, so one surface can draw into many buffers in turn.
//
// Font work (`font`, `setFontHeight`, `textWidth`, `text`) uses the process-wide font
// faces and must run under the caller's font lock.
class Agg2D {
    friend struct Agg2DRenderer;

public:
    typedef agg::rgba8T<agg::linear> Color;
    typedef agg::rect_i Rect;
    typedef agg::rect_d RectD;
    typedef agg::trans_affine Affine;

    typedef agg::order_bgra ComponentOrder;
    typedef agg::blender_rgba<Color, ComponentOrder> Blender;
    // AGG's compositing operations, with src-atop computed correctly: AGG's own version
    // takes the blue result from the green channel.
    struct CompositingBlender {
        typedef Color color_type;
        typedef ComponentOrder order_type;
        typedef Color::value_type value_type;
        typedef Color::calc_type calc_type;
        typedef Color::long_type long_type;

        static AGG_INLINE void blend_pix(unsigned op, value_type* p, value_type r, value_type g, value_type b,
                                         value_type a, agg::cover_type cover)
        {
            r = Color::multiply(r, a);
            g = Color::multiply(g, a);
            b = Color::multiply(b, a);
            if (op == agg::comp_op_src_atop) {
                srcAtop(p, r, g, b, a, cover);
                return;
            }
            agg::comp_op_table_rgba<Color, ComponentOrder>::g_comp_op_func[op](p, r, g, b, a, cover);
        }

        // Dca' = Sca.Da + Dca.(1 - Sa), Da' = Da
        static void srcAtop(value_type* p, value_type r, value_type g, value_type b, value_type a,
                            agg::cover_type cover)
        {
            typedef agg::blender_base<Color, ComponentOrder> Base;
            const agg::rgba s = Base::get(r, g, b, a, cover);
            agg::rgba d = Base::get(p);
            const double s1a = 1.0 - s.a;
            d.r = s.r * d.a + d.r * s1a;
            d.g = s.g * d.a + d.g * s1a;
            d.b = s.b * d.a + d.b * s1a;
            Base::set(p, d);
        }
    };
    typedef CompositingBlender BlenderComp;
    typedef agg::pixfmt_alpha_blend_rgba<Blender, agg::rendering_buffer> PixFormat;
    typedef agg::pixfmt_custom_blend_rgba<BlenderComp, agg::rendering_buffer> PixFormatComp;
    typedef agg::renderer_base<PixFormat> RendererBase;
    typedef agg::renderer_base<PixFormatComp> RendererBaseComp;
    typedef agg::renderer_scanline_aa_solid<RendererBase> RendererSolid;
    typedef agg::renderer_scanline_aa_solid<RendererBaseComp> RendererSolidComp;

    typedef agg::span_allocator<Color> SpanAllocator;
    typedef agg::pod_auto_array<Color, 256> GradientArray;
    typedef agg::span_interpolator_linear<agg::trans_affine> Interpolator;
    typedef agg::span_gradient<Color, Interpolator, agg::gradient_x, GradientArray> LinearGradientSpan;
    typedef agg::span_gradient<Color, Interpolator, agg::gradient_circle, GradientArray> RadialGradientSpan;

    typedef agg::conv_curve<agg::path_storage> ConvCurve;
    typedef agg::conv_stroke<ConvCurve> ConvStroke;
    // Dashes only where they can reach the picture (see dashClipBox).
    typedef agg::conv_adaptor_vcgen<ConvCurve, ClippedDashGenerator> ConvDash;
    typedef agg::conv_stroke<ConvDash> ConvDashStroke;
    // Strokes of a path without curves drawn without a transformation: the same
    // outline as through the curve converter and the identity transformation, without
    // passing every vertex through both.
    typedef agg::conv_stroke<agg::path_storage> PlainStroke;
    typedef agg::conv_transform<ConvCurve> PathTransform;
    typedef agg::conv_transform<ConvStroke> StrokeTransform;
    typedef agg::conv_transform<ConvDashStroke> DashStrokeTransform;

    // Clipping happens in floating point before coordinates become the rasteriser's
    // integer cells, so geometry far outside the buffer cannot overflow them.
    typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> Rasterizer;
    typedef agg::scanline_u8 Scanline;
    // Solid colours take the packed scanline: a run of pixels with one coverage (the
    // inside of a fill or of a wide line) arrives as one span, which the pixel format
    // fills in a single loop instead of testing every pixel's coverage; the coverage
    // values, and so the pixels, are the same as through the unpacked one.
    typedef agg::scanline_p8 SolidScanline;

    typedef FontEngineFreetype FontEngine;
    typedef agg::font_cache_manager<FontEngine> FontCacheManager;
    typedef FontCacheManager::gray8_adaptor_type FontRasterizer;
    typedef FontCacheManager::gray8_scanline_type FontScanline;

    enum DrawPathFlag { FillOnly = 0, StrokeOnly = 1, FillAndStroke = 2, FillWithLineColor = 3 };

    enum LineCap { CapButt = 0, CapSquare = 1, CapRound = 2 };

    enum LineJoin { JoinMiter = 0, JoinMiterRevert = 1, JoinRound = 2, JoinBevel = 3, JoinMiterRound = 4 };

    enum TextAlignment {
        AlignLeft = 0,
        AlignRight = 1,
        AlignCenter = 2,
        AlignBottom = AlignLeft,
        AlignTop = AlignRight
    };

    enum BlendMode {
        BlendClear = 0,
        BlendSrc,
        BlendDst,
        BlendSrcOver,
        BlendDstOver,
        BlendSrcIn,
        BlendDstIn,
        BlendSrcOut,
        BlendDstOut,
        BlendSrcAtop,
        BlendDstAtop,
        BlendXor,
        BlendAdd,
        BlendMultiply,
        BlendScreen,
        BlendOverlay,
        BlendDarken,
        BlendLighten,
        BlendColorDodge,
        BlendColorBurn,
        BlendHardLight,
        BlendSoftLight,
        BlendDifference,
        BlendExclusion,
        BlendAlpha = 24
    };

    enum ImageFilter {
        NoFilter = 0,
        Bilinear,
        Hanning,
        Hermite,
        Quadric,
        Bicubic,
        CatRom,
        Spline16,
        Spline36,
        Blackman144
    };

    enum ImageResample { NoResample = 0, ResampleAlways = 1, ResampleOnZoomOut = 2 };

    enum FontCacheType { RasterFontCache = 0, VectorFontCache = 1 };

    // CCW sweeps with increasing angle (+2 pi), CW with decreasing angle.
    enum Direction { CW = 0, CCW = 1 };

    enum ViewportOption {
        Anisotropic = 0,
        XMinYMin,
        XMidYMin,
        XMaxYMin,
        XMinYMid,
        XMidYMid,
        XMaxYMid,
        XMinYMax,
        XMidYMax,
        XMaxYMax
    };

    // The affine matrix in the order sx, shy, shx, sy, tx, ty.
    struct Transformations {
        double affineMatrix[6];
    };

    // A view of caller-owned pixels in the surface's format, for blending, copying and
    // patterns. A negative stride means the rows lie bottom-up in memory.
    struct Image {
        agg::rendering_buffer renBuf;

        Image() = default;
        Image(unsigned char* buf, unsigned width, unsigned height, int stride)
            : renBuf(buf, width, height, stride)
        {
        }
        void attach(unsigned char* buf, unsigned width, unsigned height, int stride)
        {
            renBuf.attach(buf, width, height, stride);
        }
        int width() const { return int(renBuf.width()); }
        int height() const { return int(renBuf.height()); }
        void premultiply();
        void demultiply();
    };

    // An image made ready to be the texture of pattern strokes: copied once, with the
    // borders its bilinear filter reads, so that any number of strokes reuse it. Holds
    // no reference to the image it was made from.
    class LinePattern {
    public:
        explicit LinePattern(const Image& img);
        // It points at its own filter.
        LinePattern(const LinePattern&) = delete;
        LinePattern& operator=(const LinePattern&) = delete;

        int width() const { return m_width; }
        int height() const { return m_height; }
        // The bytes of the prepared copy.
        std::size_t bytes() const;

    private:
        friend class Agg2D;
        typedef agg::pattern_filter_bilinear_rgba<Color> Filter;
        typedef agg::line_image_pattern<Filter> Pattern;

        int m_width;
        int m_height;
        Filter m_filter;
        Pattern m_pattern;
    };

    Agg2D();
    ~Agg2D();

    // The surface's converters refer to each other; a copy would refer to the original.
    Agg2D(const Agg2D&) = delete;
    Agg2D& operator=(const Agg2D&) = delete;

    // Life cycle
    void initialize(unsigned int width, unsigned int height);
    void attach(unsigned char* buf, unsigned int width, unsigned int height, int stride);
    void attach(Image& img);

    // Clipping and clearing
    void clipBox(double x1, double y1, double x2, double y2);
    RectD clipBox() const;
    bool inBox(double worldX, double worldY) const;
    void clearAll(Color c);
    void clearAll(unsigned int r, unsigned int g, unsigned int b, unsigned int a = 255);
    void clearClipBox(Color c);
    void clearClipBox(unsigned int r, unsigned int g, unsigned int b, unsigned int a = 255);

    // Blending and gamma
    void blendMode(BlendMode m);
    BlendMode blendMode() const;
    void imageBlendMode(BlendMode m);
    BlendMode imageBlendMode() const;
    void imageBlendColor(Color c);
    void imageBlendColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a = 255);
    Color imageBlendColor() const;
    void masterAlpha(double a);
    double masterAlpha() const;
    void antiAliasGamma(double g);
    double antiAliasGamma() const;
    void updateRasterizerGamma();

    // Transformations
    Transformations transformations() const;
    void transformations(const Transformations& tr);
    void resetTransformations();
    void affine(const Affine& tr);
    void affine(const Transformations& tr);
    void rotate(double angle);
    void scale(double sx, double sy);
    void skew(double sx, double sy);
    void translate(double x, double y);
    void parallelogram(double x1, double y1, double x2, double y2, const double* para);
    void viewport(double worldX1, double worldY1, double worldX2, double worldY2, double screenX1,
                  double screenY1, double screenX2, double screenY2, ViewportOption opt = XMidYMid);
    void worldToScreen(double& x, double& y) const;
    void screenToWorld(double& x, double& y) const;
    double worldToScreen(double scalar) const;
    double screenToWorld(double scalar) const;
    void alignPoint(double& x, double& y) const;

    // Colours
    void fillColor(Color c);
    void fillColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a = 255);
    void noFill();
    void lineColor(Color c);
    void lineColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a = 255);
    void noLine();
    Color fillColor() const;
    Color lineColor() const;
    void fillLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile = 1.0);
    void lineLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile = 1.0);
    void fillRadialGradient(double x, double y, double r, Color c1, Color c2, double profile = 1.0);
    void lineRadialGradient(double x, double y, double r, Color c1, Color c2, double profile = 1.0);
    void fillRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3);
    void lineRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3);
    void fillRadialGradient(double x, double y, double r);
    void lineRadialGradient(double x, double y, double r);

    // Line attributes
    void lineWidth(double w);
    double lineWidth() const;
    void lineCap(LineCap cap);
    LineCap lineCap() const;
    void lineJoin(LineJoin join);
    LineJoin lineJoin() const;
    void fillEvenOdd(bool evenOddFlag);
    bool fillEvenOdd() const;

    // Dashes: pairs of dash and gap lengths in user units (at most 16 pairs). Switches
    // dashed strokes on; a pattern that cannot advance along the line (total length 0,
    // a negative or non-finite length) strokes the line solid.
    void setDashes(const std::vector<float>& dashes);
    // Whether strokes are drawn dashed now.
    bool dashed() const { return m_dashEnabled && m_dashAdvances; }
    // Dashes that the last dashed stroke drew, wholly or in part: what it cost, which
    // follows the part of the line that can reach the picture, not the line's length.
    // None for a pattern finer than a pixel or one drawn as the undashed line.
    std::uint64_t dashesDrawn() const { return m_convDash.generator().dashCount(); }
    // The stroker gets every dash as a piece of the line's full width, so a dashed
    // stroke's work grows with its dashes times its width: a wide line with short
    // dashes costs hundreds of times the same line undashed, and a thin one with dashes
    // a pixel apart tens of times. Dash work counts, for every dash, the line's width in
    // device pixels and DASH_OVERHEAD more. The next strokes spend at most this much of
    // it between them: one whose dashes could pass what is left is drawn as the
    // undashed line at the share of it that its dashes cover, as a pattern finer than a
    // pixel is. Unbounded until set; each dashed stroke takes what it spent.
    void dashAllowance(double work) { m_dashAllowance = work; }
    double dashAllowance() const { return m_dashAllowance; }

    // The rasteriser keeps the cell blocks of the largest path it has drawn for as long
    // as it lives, at least one block of 64 KiB once it has drawn anything, and tens of
    // megabytes after a wide dashed stroke; the scanlines keep a row of the widest, the
    // path, the strokers and the dash generator the vertices of the longest. Gives them
    // back, the path emptied; the next drawing takes what it needs anew. The drawing
    // state is kept.
    void releaseScratch();

    // Path building
    void resetPath();
    void moveTo(double x, double y);
    void moveRel(double dx, double dy);
    void lineTo(double x, double y);
    void lineRel(double dx, double dy);
    void horLineTo(double x);
    void horLineRel(double dx);
    void verLineTo(double y);
    void verLineRel(double dy);
    void arcTo(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x, double y);
    void arcRel(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double dx, double dy);
    void quadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo);
    void quadricCurveRel(double dxCtrl, double dyCtrl, double dxTo, double dyTo);
    void quadricCurveTo(double xTo, double yTo);
    void quadricCurveRel(double dxTo, double dyTo);
    void cubicCurveTo(double xCtrl1, double yCtrl1, double xCtrl2, double yCtrl2, double xTo, double yTo);
    void cubicCurveRel(double dxCtrl1, double dyCtrl1, double dxCtrl2, double dyCtrl2, double dxTo, double dyTo);
    void cubicCurveTo(double xCtrl2, double yCtrl2, double xTo, double yTo);
    void cubicCurveRel(double dxCtrl2, double dyCtrl2, double dxTo, double dyTo);
    void addLine(double x1, double y1, double x2, double y2);
    void addEllipse(double cx, double cy, double rx, double ry, Direction dir);
    void closePolygon();

    // Shapes: each replaces the path and draws it
    void line(double x1, double y1, double x2, double y2);
    void drawLineCust(double x1, double y1, double x2, double y2);
    void triangle(double x1, double y1, double x2, double y2, double x3, double y3);
    void rectangle(double x1, double y1, double x2, double y2);
    void roundedRect(double x1, double y1, double x2, double y2, double r);
    void roundedRect(double x1, double y1, double x2, double y2, double rx, double ry);
    void roundedRect(double x1, double y1, double x2, double y2, double rxBottom, double ryBottom, double rxTop,
                     double ryTop);
    void ellipse(double cx, double cy, double rx, double ry);
    void arc(double cx, double cy, double rx, double ry, double start, double sweep);
    void star(double cx, double cy, double r1, double r2, double startAngle, int numRays);
    void curve(double x1, double y1, double x2, double y2, double x3, double y3);
    void curve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void polygon(const double* xy, int numPoints);
    void polyline(const double* xy, int numPoints);

    void drawPath(DrawPathFlag flag = FillAndStroke);

    // Patterns: the image repeated over the plane from the device origin, or along
    // the current path as the texture of its lines. Both read the path as stored.
    void patternFill(Image& img);
    void patternStroke(Image& img);
    void patternStrokePow2(Image& img);
    // patternStroke with an image prepared before, for drawing many lines with it.
    void patternStroke(LinePattern& pattern);

    // Text
    void flipText(bool flip);
    void font(const char* fileName, double height, bool bold = false, bool italic = false,
              FontCacheType ch = RasterFontCache, double angle = 0.0);
    void setFontHeight(float height);
    double fontHeight() const;
    void textAlignment(TextAlignment alignX, TextAlignment alignY);
    bool textHints() const;
    void textHints(bool hints);
    double textWidth(const std::vector<unsigned int>& str);
    void text(double x, double y, const std::vector<unsigned int>& str, bool roundOff = false, double dx = 0.0,
              double dy = 0.0);
    void render(FontRasterizer& ras, FontScanline& sl);

    // Images
    void imageFilter(ImageFilter f);
    ImageFilter imageFilter() const;
    void imageResample(ImageResample f);
    ImageResample imageResample() const;
    void transformImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1, double dstY1,
                        double dstX2, double dstY2);
    void transformImage(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2);
    void transformImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, const double* parallelogram);
    void transformImage(const Image& img, const double* parallelogram);
    void transformImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                            double dstY1, double dstX2, double dstY2);
    void transformImagePath(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2);
    void transformImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                            const double* parallelogram);
    void transformImagePath(const Image& img, const double* parallelogram);
    void blendImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                    unsigned int alpha = 255);
    void blendImage(Image& img, double dstX, double dstY, unsigned int alpha = 255);
    void blendImage(Image& img, agg::trans_affine& mtx);
    // The image mapped by the matrix (image pixels to device pixels), sampled bilinearly
    // and blended through the renderer of the blend mode, as blendImage at a position is,
    // but faded by the master alpha as every drawing through the rasteriser: only the
    // pixels the mapped image reaches are visited, fading out within a pixel of its
    // edges. The path is kept.
    void blendImageTransformed(Image& img, const agg::trans_affine& mtx);
    void copyImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY);
    void copyImage(Image& img, double dstX, double dstY);

    // What one dash costs the stroker and the rasteriser beyond its width, in pixels of
    // width: measured, a dash a pixel wide costs some 300 ns, and every pixel of width
    // adds 4 ns (butt caps) to 8 ns (round caps).
    static constexpr double DASH_OVERHEAD = 64.0;

    // Public for the paint, which writes them directly.
    DrawPathFlag m_drawPathFlag;
    bool m_dashEnabled;

private:
    enum GradientKind { Solid = 0, Linear = 1, Radial = 2 };

    void render(bool fillColor);
    // The path's stroke in the line colour, dashed unless its pattern is finer than a
    // pixel (see subPixelDashShare), its caps close its gaps (capsCloseGaps) or its dash
    // work could pass the allowance.
    void renderStroke();
    // The undashed stroke.
    void addStrokePath();
    // A dash pattern that repeats within less than a pixel in every direction shows no
    // dashes, only a line of some strength: the share of the line its dashes cover on
    // average, caps included, by which the line colour's alpha is scaled for a solid
    // stroke. Negative when the stroke is to be dashed: no such pattern, a pattern a
    // pixel or more long in some direction, or a line gradient.
    double subPixelDashShare() const;
    // The share of the undashed line that the dashes cover on average, caps included.
    double dashCoverShare() const;
    // Whether the caps of the dashes cover every gap across the line's whole width, to
    // within the rasteriser's precision (1/256 pixel): round caps leave a notch at the
    // line's edges in the middle of each gap, which must be shallower than that, and
    // square caps cover more. The dashes then cover the undashed line, except that at a
    // corner within a gap they leave part of the join open, by at most half the gap.
    // The round-capped dashes of real themes have gaps of 5 pixels and more, which would
    // close only on lines 1,600 pixels wide, wider than any stroke is drawn.
    bool capsCloseGaps() const;
    // The most the transformation stretches any direction: its largest singular value.
    double largestScale() const;
    // At most how many dashes the dash generator makes from the path within the box:
    // along each stretch of the path that runs inside it, its length's share of the
    // pattern's dashes, one more for every dash of the pattern and one for a dash under
    // way where the stretch begins. A walk over the path's segments, not its dashes.
    double dashesAtMost(const RectD& box);
    // The box, in path coordinates, beyond which dashes cannot touch a pixel of the
    // clip box: the clip box within the buffer, mapped back through the transformation,
    // grown by the stroke's reach.
    RectD dashClipBox() const;
    // Whether the path and the line width reach the device unchanged: no curves, the
    // identity transformation, and coordinates far from where arithmetic overflows.
    bool isPlainPath() const;
    void updateApproximationScale();
    // Adds the path's vertices to the rasteriser, kept finite.
    template <class VertexSource> void addToRasterizer(VertexSource& vs);
    void renderImage(const Image& img, int x1, int y1, int x2, int y2, const double* parl);
    template <class Pattern> void renderPatternStroke(Image& img);
    // A new stroker in the stroker's place, set up as it was: the only way to give back
    // the vertices it keeps.
    template <class Stroke, class Source> static void renewStroke(Stroke& stroke, Source& source);
    // Strokes the path's lines with a pattern made from an image of the given height.
    template <class Pattern> void renderPatternStroke(Pattern& pattern, int thickness);
    const agg::glyph_cache* glyph(unsigned code);
    void buildGradient(GradientArray& array, const Color& c1, const Color& c2, double profile, int k);

    agg::rendering_buffer m_rbuf;
    PixFormat m_pixFormat;
    PixFormatComp m_pixFormatComp;
    RendererBase m_renBase;
    RendererBaseComp m_renBaseComp;
    RendererSolid m_renSolid;
    RendererSolidComp m_renSolidComp;

    SpanAllocator m_allocator;
    RectD m_clipBox;

    BlendMode m_blendMode;
    BlendMode m_imageBlendMode;
    Color m_imageBlendColor;

    Scanline m_scanline;
    SolidScanline m_solidScanline;
    Rasterizer m_rasterizer;

    double m_masterAlpha;
    double m_antiAliasGamma;

    Color m_fillColor;
    Color m_lineColor;
    GradientArray m_fillGradient;
    GradientArray m_lineGradient;

    LineCap m_lineCap;
    LineJoin m_lineJoin;

    int m_fillGradientFlag;
    int m_lineGradientFlag;
    agg::trans_affine m_fillGradientMatrix;
    agg::trans_affine m_lineGradientMatrix;
    double m_fillGradientD1;
    double m_lineGradientD1;
    double m_fillGradientD2;
    double m_lineGradientD2;

    double m_textAngle;
    TextAlignment m_textAlignX;
    TextAlignment m_textAlignY;
    bool m_textHints;
    double m_fontHeight;
    FontCacheType m_fontCacheType;

    ImageFilter m_imageFilter;
    ImageResample m_imageResample;
    agg::image_filter_lut m_imageFilterLut;

    Interpolator m_fillGradientInterpolator;
    Interpolator m_lineGradientInterpolator;

    agg::gradient_x m_linearGradientFunction;
    agg::gradient_circle m_radialGradientFunction;

    double m_lineWidth;
    bool m_evenOddFlag;

    agg::path_storage m_path;
    agg::trans_affine m_transform;

    ConvCurve m_convCurve;
    ConvStroke m_convStroke;
    ConvDash m_convDash;
    ConvDashStroke m_convDashStroke;

    PathTransform m_pathTransform;
    StrokeTransform m_strokeTransform;
    DashStrokeTransform m_dashStrokeTransform;
    PlainStroke m_plainStroke;

    // The dash pattern as given (at most 16 pairs), and whether it advances along a line.
    std::vector<double> m_dashes;
    bool m_dashAdvances;
    // Dash work the next strokes may still spend (see dashAllowance).
    double m_dashAllowance;
    // Whether the rasteriser has been given a path since it was made, and so may hold
    // cells.
    bool m_rasterizerHolds;

    bool m_initialized;

    FontEngine m_fontEngine;
    FontCacheManager m_fontCacheManager;

    // agg::font_cache indexes glyphs by the low 16 bits of the code; characters beyond
    // the Basic Multilingual Plane are prepared on demand into this scratch glyph.
    agg::glyph_cache m_wideGlyph;
    std::vector<agg::int8u> m_wideGlyphData;

    // Scratch for pattern strokes.
    std::vector<double> m_polyline;
};
