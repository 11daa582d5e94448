/*
 * Paints the area last rasterised into an Agg2D using that surface's own colour, gradient and
 * image-filter state. Each call builds a span generator and a scanline renderer on the stack
 * around the caller's base renderer. It then makes one agg::render_scanlines pass. The path and
 * image methods read gr.m_rasterizer, so the area must already be rasterised there. The glyph
 * method takes its own scanline source instead. Gradient and image passes share gr.m_allocator and
 * gr.m_scanline.
 */
#pragma once

#include "canvas/Agg2D.h"

#include <agg_image_accessors.h>
#include <agg_renderer_scanline.h>
#include <agg_span_image_filter_rgba.h>

// Turns the coverage of one rasterised path, glyph or image area of an Agg2D into
// pixels: a solid colour, a colour ramp or a sampled image, through whichever pair of
// renderers (plain alpha blending or a compositing operation) the surface chooses.
struct Agg2DRenderer {
    // fillColor selects the fill state, otherwise the line state. Any flag other than Linear or
    // Radial paints the plain colour.
    template <class BaseRenderer, class SolidRenderer>
    static void render(Agg2D& gr, BaseRenderer& renBase, SolidRenderer& renSolid, bool fillColor)
    {
        typedef agg::renderer_scanline_aa<BaseRenderer, Agg2D::SpanAllocator, Agg2D::LinearGradientSpan>
            RendererLinearGradient;
        typedef agg::renderer_scanline_aa<BaseRenderer, Agg2D::SpanAllocator, Agg2D::RadialGradientSpan>
            RendererRadialGradient;

        const int kind = fillColor ? gr.m_fillGradientFlag : gr.m_lineGradientFlag;
        if (kind == Agg2D::Linear) {
            // The span maps each pixel through the interpolator and the gradient function to a
            // distance. Distances between D1 and D2 are then spread over the gradient's colours.
            // The span exists only for this pass.
            Agg2D::LinearGradientSpan span(
                fillColor ? gr.m_fillGradientInterpolator : gr.m_lineGradientInterpolator,
                gr.m_linearGradientFunction, fillColor ? gr.m_fillGradient : gr.m_lineGradient,
                fillColor ? gr.m_fillGradientD1 : gr.m_lineGradientD1,
                fillColor ? gr.m_fillGradientD2 : gr.m_lineGradientD2);
            RendererLinearGradient ren(renBase, gr.m_allocator, span);
            agg::render_scanlines(gr.m_rasterizer, gr.m_scanline, ren);
        } else if (kind == Agg2D::Radial) {
            Agg2D::RadialGradientSpan span(
                fillColor ? gr.m_fillGradientInterpolator : gr.m_lineGradientInterpolator,
                gr.m_radialGradientFunction, fillColor ? gr.m_fillGradient : gr.m_lineGradient,
                fillColor ? gr.m_fillGradientD1 : gr.m_lineGradientD1,
                fillColor ? gr.m_fillGradientD2 : gr.m_lineGradientD2);
            RendererRadialGradient ren(renBase, gr.m_allocator, span);
            agg::render_scanlines(gr.m_rasterizer, gr.m_scanline, ren);
        } else {
            renSolid.color(fillColor ? gr.m_fillColor : gr.m_lineColor);
            // Solid colour uses m_solidScanline, not the m_scanline that the gradient renderers
            // share.
            agg::render_scanlines(gr.m_rasterizer, gr.m_solidScanline, renSolid);
        }
    }

    // A raster glyph: always the fill colour or fill gradient.
    template <class BaseRenderer, class SolidRenderer, class ScanlineSource, class Scanline>
    static void render(Agg2D& gr, BaseRenderer& renBase, SolidRenderer& renSolid, ScanlineSource& ras,
                       Scanline& sl)
    {
        typedef agg::renderer_scanline_aa<BaseRenderer, Agg2D::SpanAllocator, Agg2D::LinearGradientSpan>
            RendererLinearGradient;
        typedef agg::renderer_scanline_aa<BaseRenderer, Agg2D::SpanAllocator, Agg2D::RadialGradientSpan>
            RendererRadialGradient;

        // Same three-way choice as the path overload, but always on the fill state. It reads the
        // caller's ras and sl instead of the surface rasteriser.
        if (gr.m_fillGradientFlag == Agg2D::Linear) {
            Agg2D::LinearGradientSpan span(gr.m_fillGradientInterpolator, gr.m_linearGradientFunction,
                                           gr.m_fillGradient, gr.m_fillGradientD1, gr.m_fillGradientD2);
            RendererLinearGradient ren(renBase, gr.m_allocator, span);
            agg::render_scanlines(ras, sl, ren);
        } else if (gr.m_fillGradientFlag == Agg2D::Radial) {
            Agg2D::RadialGradientSpan span(gr.m_fillGradientInterpolator, gr.m_radialGradientFunction,
                                           gr.m_fillGradient, gr.m_fillGradientD1, gr.m_fillGradientD2);
            RendererRadialGradient ren(renBase, gr.m_allocator, span);
            agg::render_scanlines(ras, sl, ren);
        } else {
            renSolid.color(gr.m_fillColor);
            agg::render_scanlines(ras, sl, renSolid);
        }
    }

    // The rasterised area filled with the image sampled through the interpolator
    // (device to image pixels); edge pixels repeat outside the image.
    template <class BaseRenderer, class Interpolator>
    static void renderImage(Agg2D& gr, const Agg2D::Image& img, BaseRenderer& renBase, Interpolator& interpolator)
    {
        typedef agg::image_accessor_clone<Agg2D::PixFormat> ImageSource;
        // The pixel format needs a mutable buffer type; the image is only read.
        agg::rendering_buffer& rbuf = const_cast<agg::rendering_buffer&>(img.renBuf);
        // pixImage and source only view the image's rows. They are locals, so they outlive the
        // span generator built below.
        Agg2D::PixFormat pixImage(rbuf);
        ImageSource source(pixImage);

        // Nearest-pixel sampling ignores m_imageResample and the filter lookup table entirely.
        if (gr.m_imageFilter == Agg2D::NoFilter) {
            typedef agg::span_image_filter_rgba_nn<ImageSource, Interpolator> SpanGen;
            SpanGen sg(source, interpolator);
            renderSpans(gr, renBase, sg);
            return;
        }

        bool resample = gr.m_imageResample == Agg2D::ResampleAlways;
        if (gr.m_imageResample == Agg2D::ResampleOnZoomOut) {
            double sx = 1.0;
            double sy = 1.0;
            // scaling_abs reports how many image pixels one device pixel covers. For example, an
            // image drawn at half size gives 2.0, which exceeds 1.125, so it is resampled. Drawn
            // at full or larger size it gives at most 1.0, so the plain filters below are used.
            interpolator.transformer().scaling_abs(&sx, &sy);
            resample = sx > 1.125 || sy > 1.125;
        }
        if (resample) {
            typedef agg::span_image_resample_rgba_affine<ImageSource> SpanGen;
            SpanGen sg(source, interpolator, gr.m_imageFilterLut);
            // scale_limit(200) bounds how far the filter may widen under heavy zoom-out. blur(1.0)
            // leaves the filter's width unchanged.
            sg.scale_limit(200);
            sg.blur(1.0);
            renderSpans(gr, renBase, sg);
        } else if (gr.m_imageFilter == Agg2D::Bilinear) {
            typedef agg::span_image_filter_rgba_bilinear<ImageSource, Interpolator> SpanGen;
            SpanGen sg(source, interpolator);
            renderSpans(gr, renBase, sg);
        } else if (gr.m_imageFilterLut.diameter() == 2) {
            typedef agg::span_image_filter_rgba_2x2<ImageSource, Interpolator> SpanGen;
            SpanGen sg(source, interpolator, gr.m_imageFilterLut);
            renderSpans(gr, renBase, sg);
        } else {
            typedef agg::span_image_filter_rgba<ImageSource, Interpolator> SpanGen;
            SpanGen sg(source, interpolator, gr.m_imageFilterLut);
            renderSpans(gr, renBase, sg);
        }
    }

private:
    // Final step shared by every image path. It wraps the generator in an anti-aliased scanline
    // renderer over the surface's rasteriser and scanline.
    template <class BaseRenderer, class SpanGenerator>
    static void renderSpans(Agg2D& gr, BaseRenderer& renBase, SpanGenerator& sg)
    {
        agg::renderer_scanline_aa<BaseRenderer, Agg2D::SpanAllocator, SpanGenerator> ren(renBase, gr.m_allocator,
                                                                                         sg);
        agg::render_scanlines(gr.m_rasterizer, gr.m_scanline, ren);
    }
};
