/*
 * Passes the arguments on to the engine's DesignIirFilter in its own order and does nothing more.
 */
#include "analyser/core/analyser_filters.h"

void DesignBiquadCascade(int order, int kind, BiquadSection* sections, double ripple, double pass,
                         double rate, double cutoff) {
    DesignIirFilter(cutoff, rate, order, pass, kind, ripple, sections);
}
