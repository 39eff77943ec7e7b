/*
 * Computes IIR biquad cascades and Kaiser-windowed FIR taps from a few parameters, with ArcSinh,
 * BesselI0 and KaiserBeta as helpers. DesignIirFilter gives each section a pole angle (for
 * Chebyshev, moved by the sinh and cosh of alpha) and maps it through the pre-warped tangent.
 * DesignFirFilter builds half a windowed sinc, scales it to unit zero-frequency gain, turns it
 * into the wanted kind and mirrors it into the first half. Nothing is kept between calls.
 */
#include "engine/dsp/filter_design.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kBesselTerms = 20;

} // namespace

double ArcSinh(double x) {
    return std::log(x + std::sqrt(x * x + 1.0));
}

double BesselI0(double x) {
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < kBesselTerms; ++k) {
        // term is (x/2)^k / k!, so the sum adds its squares, the power series of I0; x = 0 gives
        // exactly 1.
        term = term * 0.5 * x / k;
        sum += Sqr(term);
    }
    return sum;
}

void DesignIirFilter(double cutoff, double rate, int order, double pass, int kind, double ripple,
                     BiquadSection* out) {
    if (order < 2 || order % 2 != 0) {
        return;
    }
    const int n = order;
    // For example, order 8 gives 4 sections.
    const int sections = n / 2;
    // A high-pass is the low-pass at the mirrored frequency with z -> -z (sign of a1 and b1).
    const double fp = pass >= 0.0 ? cutoff : rate / 2.0 - cutoff;
    double sinhA = 0.0;
    double coshA = 0.0;
    if (kind == kChebyshev) {
        const double eps = std::sqrt(std::pow(10.0, ripple / 10.0) - 1.0);
        const double alpha = ArcSinh(1.0 / eps) / n;
        sinhA = std::sinh(alpha);
        coshA = std::cosh(alpha);
    }
    const double warped = std::tan(kPi * fp / rate);
    // Gain correction per section so the Chebyshev cascade peaks at 1 in its ripple band.
    const double chebGain = std::pow(std::pow(10.0, -ripple / 20.0), 1.0 / sections);

    for (int i = 0; i < sections; ++i) {
        // Order 4 gives theta = pi/8 and 3pi/8; cos(theta) falls as i grows, so section 0 has the
        // largest damping d.
        const double theta = (2 * i + 1) * kPi / (2.0 * n);
        double rho = 1.0;
        double d = std::cos(theta);
        if (kind == kChebyshev) {
            rho = std::sqrt(Sqr(std::cos(theta) * sinhA) + Sqr(std::sin(theta) * coshA));
            d = sinhA * std::cos(theta) / rho;
        }
        // The warped edge scaled by the pole radius rho, which is 1 for Butterworth.
        const double b = warped * rho;
        const double b2 = b * b;
        const double den = b2 + 2.0 * b * d + 1.0;
        BiquadSection s;
        // With pass = -1 the signs of a1 and b1 flip, mirroring the low-pass at fp into a
        // high-pass.
        s.a1 = -2.0 * pass * (b2 - 1.0) / den;
        s.a2 = -(b2 - 2.0 * b * d + 1.0) / den;
        s.b0 = b2 / den;
        s.b1 = 2.0 * pass * s.b0;
        s.b2 = s.b0;
        if (kind == kChebyshev) {
            s.b0 *= chebGain;
            s.b1 *= chebGain;
            s.b2 *= chebGain;
        }
        out[i] = s;
    }
}

double KaiserBeta(double attenuation) {
    if (attenuation >= 50.0) {
        // For example, 60 dB gives 0.1102 * 51.3, about 5.65.
        return 0.1102 * (attenuation - 8.7);
    }
    if (attenuation >= 21.0) {
        return 0.5842 * std::pow(attenuation - 21.0, 0.4) + 0.07886 * (attenuation - 21.0);
    }
    return 0.0;
}

void DesignFirFilter(double attenuation, int order, double f1, double f2, int kind, double rate,
                     double* out) {
    if (order < 0 || order % 2 != 0 || kind < kFirLowPass || kind > kFirBandStop) {
        return;
    }
    const int m = order / 2;
    double fp = f1;
    if (kind == kFirHighPass) {
        fp = rate / 2.0 - f1;
    } else if (kind == kFirBandPass || kind == kFirBandStop) {
        fp = (f2 - f1) / 2.0;
    }
    const double beta = KaiserBeta(attenuation);
    // Dividing by I0(beta) makes the window 1 at the centre tap.
    const double windowNorm = BesselI0(beta);

    // Prototype low-pass, half of it (index i stands for taps m - i and m + i), built in out[m..].
    double* h = out + m;
    h[0] = 2.0 * fp / rate;
    // h[0] counts once and every other half-tap twice, giving the full filter's zero-frequency
    // gain; dividing by it makes that gain 1.
    double sum = h[0];
    for (int i = 1; i <= m; ++i) {
        // x runs from 2/order up to 1 at i = m, so the outermost tap's window is 1/I0(beta).
        const double x = 2.0 * i / order;
        const double window = BesselI0(beta * std::sqrt(1.0 - x * x)) / windowNorm;
        h[i] = std::sin(2.0 * kPi * i * fp / rate) * (1.0 / (kPi * i)) * window;
        sum += 2.0 * h[i];
    }
    for (int i = 0; i <= m; ++i) {
        h[i] /= sum;
    }

    if (kind == kFirHighPass) {
        for (int i = 1; i <= m; i += 2) {
            h[i] = -h[i]; // cos(pi*i): alternate signs move the prototype to half the rate
        }
    } else if (kind == kFirBandPass || kind == kFirBandStop) {
        const double omega = kPi * (f1 + f2) / rate; // band centre, radians per sample
        if (kind == kFirBandPass) {
            for (int i = 0; i <= m; ++i) {
                h[i] = 2.0 * std::cos(i * omega) * h[i];
            }
        } else {
            // Band stop is a unit impulse minus the band-pass.
            h[0] = 1.0 - 2.0 * h[0];
            for (int i = 1; i <= m; ++i) {
                h[i] = -2.0 * std::cos(i * omega) * h[i];
            }
        }
    }
    // Mirror: out[m - i] = out[m + i].
    for (int i = 1; i <= m; ++i) {
        out[m - i] = h[i];
    }
}
