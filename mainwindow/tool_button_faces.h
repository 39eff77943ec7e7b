// The faces of the settings bar's tool buttons: 400 images of 25 x 25 pixels in five colour sets
// of 80 (Green, Red, Blue, Yellow, Color), each image a short label of the value it selects,
// drawn on a plain face or, for the chosen value, on a filled one.
#pragma once

#include <QImage>

#include <string>
#include <vector>

inline constexpr int kFaceSize = 25;       // pixels, both sides
inline constexpr int kFacesPerColour = 80; // images in one colour set
inline constexpr int kFaceColourSets = 5;  // ButtonColor 0..4
inline constexpr int kFaceCount = kFacesPerColour * kFaceColourSets;

// The label an image shows (empty for the unused images 22 and 23); index 0 .. kFaceCount - 1,
// other values give an empty label.
std::string FaceLabel(int index);
// The image is the chosen face of its value (odd indices).
inline bool FaceChosen(int index) {
    return index % 2 == 1;
}
// Draws one face; an index outside 0 .. kFaceCount - 1 gives a blank face.
QImage DrawToolButtonFace(int index);
// All kFaceCount faces, in image-list order.
std::vector<QImage> DrawToolButtonFaces();
