/*
 * Finds the CTCSS tone in the 1 kHz stream of tab 0. On each run it slides the buffer's samples
 * into ToneSampleBuf, windows all 2048 samples into the FFT and maps the strongest bin to the
 * nearest listed tone. Four equal tones in a row show the result and, with the tone squelch off,
 * move the tone choice or mark the scan list. Two equal tones in a row that match the chosen or a
 * marked tone set the squelch match. The history in TCtcssAnalyser carries these counts across
 * buffers.
 */
#include "analyser/core/ctcss_analyser.h"

#include "analyser/core/tone_fft.h"

#include <charconv>
#include <cstdlib>

int NearestCtcssTone(int bin) {
    int best = 0;
    int bestDistance = std::abs(CtcssBins[0] - bin);
    for (int j = 1; j < kCtcssToneCount; ++j) {
        const int d = std::abs(CtcssBins[j] - bin);
        // The comparison is strict, so on a tie the lower index stays.
        if (d < bestDistance) {
            bestDistance = d;
            best = j;
        }
    }
    return best;
}

int FormatCtcssTone(double hz, char* out, int size) {
    // One decimal with a point whatever the user's locale (the window's toolkit sets it from
    // the environment, which would make printf write 88,5).
    if (size <= 0) {
        return 0;
    }
    // One byte is kept for the terminator; if the text does not fit, the result is empty. For
    // example, 88.5 gives "88.5" with length 4.
    const auto r = std::to_chars(out, out + size - 1, hz, std::chars_format::fixed, 1);
    const int n = r.ec == std::errc{} ? static_cast<int>(r.ptr - out) : 0;
    out[n] = '\0';
    return n;
}

namespace {

void SlideWindow(TAnalyserShared& shared) {
    const int n = shared.DecimatedCount;
    auto& buf = shared.ToneSampleBuf;
    // Shifts the samples left by DecimatedCount, which must not exceed 2048; at 100 per buffer the
    // window spans about 20 buffers.
    for (int i = 0; i < kToneSampleCount - n; ++i) {
        buf[i] = buf[i + n];
    }
    for (int k = 0; k < n; ++k) {
        buf[kToneSampleCount - n + k] = shared.DecimatedBlock[k];
    }
}

void SetMatch(TAnalyserShared& shared) {
    shared.ToneMatch = !shared.Controls.RevDown;
    shared.MatchHold = kMatchHoldBuffers;
}

} // namespace

void AnalyzeCtcss(TCtcssAnalyser& ctcss, TAnalyserShared& shared) {
    // It is cleared on every run, so a lost tone lets DCS run on the next buffer.
    shared.CtcssFound = false;
    SlideWindow(shared);

    ToneFft& fft = shared.Fft;
    for (int i = 0; i < kCtcssFftSize; ++i) {
        fft.Re[i] = shared.ToneSampleBuf[i] * fft.Window[i];
        fft.Im[i] = 0.0;
    }
    ComputeBinLevels(fft);

    // Levels are logs and may be negative; if no bin exceeds 0, the peak stays at bin 0 and fails
    // the range test.
    double best = 0.0;
    ctcss.CtcssPeakBin = 0;
    for (int k = kCtcssSearchFirstBin; k <= kCtcssSearchLastBin; ++k) {
        if (fft.Level[k] > best) {
            best = fft.Level[k];
            ctcss.CtcssPeakBin = k;
        }
    }
    // Only bins 136..522 go on; a rejected peak leaves the history unchanged.
    if (ctcss.CtcssPeakBin <= kCtcssRangeLowBin || ctcss.CtcssPeakBin >= kCtcssRangeHighBin) {
        return;
    }
    ctcss.CtcssToneIndex = NearestCtcssTone(ctcss.CtcssPeakBin);
    const int index = ctcss.CtcssToneIndex;
    // For example, peak 182 maps to bin 181 (88.5 Hz) at distance 1 and is accepted; peak 183 is
    // at distance 2 and is dropped.
    if (std::abs(CtcssBins[index] - ctcss.CtcssPeakBin) > kCtcssMaxBinDistance) {
        return;
    }

    auto& h = ctcss.CtcssHistory;
    h[3] = h[2];
    h[2] = h[1];
    h[1] = h[0];
    h[0] = index;

    TAnalyserControls& ctl = shared.Controls;
    if (h[0] == h[1] && h[1] == h[2] && h[2] == h[3]) {
        shared.CtcssFound = true;
        char text[16];
        const int len = FormatCtcssTone(CtcssTones[index], text, sizeof text);
        shared.ShowResult(std::string_view(text, static_cast<std::size_t>(len)), kResultCtcss);
        shared.ResultHold = kResultHoldBuffers;
        // While the tone squelch is on, its chosen tone and marks are left alone.
        if (!ctl.CtcssDown) {
            if (ctl.ToneChoice != kToneCombo) {
                if (ctl.ToneChoice != index) {
                    ctl.ToneChoice = index;
                    shared.Sink->ToneChoiceSet(index);
                }
            } else if (!ctl.ToneMarks[index]) {
                ctl.ToneMarks[index] = true;
                // The cell is redrawn only while the open scan list shows tones.
                if (!ctl.ScanListKind && ctl.ScanListOpen) {
                    shared.Sink->ScanListCellMarked(index, false);
                }
            }
        }
    }

    // Two agreeing analyses are enough for the squelch, fewer than the four the display needs.
    if (h[0] == h[1] && ctl.CtcssDown) {
        if (ctl.ToneChoice < kToneCombo) {
            if (ctl.ToneChoice == index) {
                SetMatch(shared);
            }
        } else if (ctl.ToneMarks[index]) {
            SetMatch(shared);
        }
    }
}
