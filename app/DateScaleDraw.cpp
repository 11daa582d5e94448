/*
 * Passes the given time spec straight on to Qwt's date scale draw.
 */
#include "app/DateScaleDraw.h"

DateScaleDraw::DateScaleDraw(Qt::TimeSpec timeSpec)
    : QwtDateScaleDraw(timeSpec)
{
}

DateScaleDraw::~DateScaleDraw() = default;
