// Drawing the tool-button faces with QPainter into plain images.
#include "mainwindow/tool_button_faces.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <array>

namespace {

// The labels of one colour set, one per value (each value has a plain and a chosen image).
constexpr std::array<const char*, kFacesPerColour / 2> kValueLabels = {
    "AM",   "FM",   "CW",   "LSB", "USB",  // mode, images 0..9
    "0.5k", "2.7k", "6.0k", "12k", "User", // IF BW, 10..19
    "10k",  "",                            // sideband IF face 20..21, unused
    "3k",   "6k",   "User",                // AF FIL, 24..29
    "Fast", "Mid",  "Slow",                // AGC, 30..35
    "NR",   "AN",   "3D",                  // DSP on/off, 36..41
    "+10",  "0dB",  "-10",  "-20",         // RF gain buttons, 42..49
    "High", "Low",  "S-Lo",                // TX power, 50..55
    "1",    "10",   "100",  "500", "1k",   "5k", "9k", "10k", "20k", // step, 56..73
    "REC",  "PLAY", "WAV",                                           // recorders, 74..79
};

// The colour of a set; the Color set gives each group a hue of its own.
QColor SetColour(int set, int inSet) {
    switch (set) {
    case 0:
        return QColor(40, 200, 60);
    case 1:
        return QColor(230, 50, 40);
    case 2:
        return QColor(50, 110, 235);
    case 3:
        return QColor(235, 200, 30);
    default: {
        constexpr std::array<int, 9> kGroupStarts = {0, 10, 24, 30, 36, 42, 50, 56, 74};
        int group = 0;
        for (std::size_t g = 0; g < kGroupStarts.size(); ++g)
            if (inSet >= kGroupStarts[g])
                group = static_cast<int>(g);
        return QColor::fromHsv((group * 40) % 360, 200, 230);
    }
    }
}

} // namespace

std::string FaceLabel(int index) {
    if (index < 0 || index >= kFaceCount)
        return {};
    return kValueLabels[static_cast<std::size_t>((index % kFacesPerColour) / 2)];
}

QImage DrawToolButtonFace(int index) {
    QImage img(kFaceSize, kFaceSize, QImage::Format_RGB32);
    img.fill(QColor(24, 24, 24));
    const std::string label = FaceLabel(index);
    if (label.empty())
        return img;
    const QColor colour = SetColour(index / kFacesPerColour, index % kFacesPerColour);
    const bool chosen = FaceChosen(index);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The chosen value fills the face; a plain one shows only its outline.
    const QRect face(1, 1, kFaceSize - 3, kFaceSize - 3);
    p.setPen(colour);
    p.setBrush(chosen ? QBrush(colour) : Qt::NoBrush);
    p.drawRect(face);
    // The label, as large as fits.
    // Short labels bold; long ones plain, so they stay legible at the small sizes they need.
    constexpr std::size_t kBoldLabelMax = 3;
    QFont f("DejaVu Sans");
    f.setBold(label.size() <= kBoldLabelMax);
    const QString text = QString::fromStdString(label);
    for (int px = 11; px >= 6; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text) <= kFaceSize - 4)
            break;
    }
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(f);
    p.setPen(chosen ? QColor(0, 0, 0) : colour);
    p.drawText(QRect(0, 0, kFaceSize, kFaceSize), Qt::AlignCenter, text);
    return img;
}

std::vector<QImage> DrawToolButtonFaces() {
    std::vector<QImage> faces;
    faces.reserve(kFaceCount);
    for (int i = 0; i < kFaceCount; ++i)
        faces.push_back(DrawToolButtonFace(i));
    return faces;
}
