// The drawing of the repeating cubes effect, on bare planar frames: the
// picture on three faces of a box and squeezed into its two side walls.
// Frames are three planes one after another, rows exactly `width` bytes,
// chroma planes of half width and half height; arithmetic on fractions is
// single precision, so the same frame gives the same bytes everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VideoEdit {

struct QuadPoint {
  int32_t x;
  int32_t y;
};

// The corners of one face, each named after the picture's corner that
// lands on it. topLeft is the uppermost corner and bottomRight the lowest.
struct QuadCorners {
  QuadPoint bottomLeft;
  QuadPoint topRight;
  QuadPoint bottomRight;
  QuadPoint topLeft;
};

// Frames the drawing accepts: even width and height of at least 2, with
// width * height * 3 within 32 bits, so that every plane offset fits.
bool CubesFrameFits(int32_t width, int32_t height);
// Bytes of such a frame: width * height * 3 / 2.
size_t CubesFrameBytes(int32_t width, int32_t height);

// Draws the whole source picture onto the face outlined by corners, row by
// row from below topLeft to bottomRight. False (nothing drawn) when a size
// is negative or a pointer missing. The caller keeps the frame sizes within
// CubesFrameFits.
bool MapPictureToQuad(const uint8_t* source, uint8_t* destination,
                      const QuadCorners& corners, int32_t height,
                      int32_t width);

// The three faces of a width x height frame, in drawing order: top, back,
// bottom.
struct CubeFaces {
  QuadCorners top;
  QuadCorners back;
  QuadCorners bottom;
};
CubeFaces CubeFacesFor(int32_t width, int32_t height);

// The side walls, top band first: every row of the picture squeezed into
// the left wall of the same row, mirrored into the right.
void DrawSideWalls(const uint8_t* source, uint8_t* destination, int32_t width,
                   int32_t height);

// The whole effect from source into destination (distinct frames of the
// same size, which must fit). Samples that no face or wall reaches (luma
// row 0 between its first and last sample, and in some small frames a few
// more) take the source's, so the output never depends on what the
// destination held before.
void DrawRepeatingCubes(const uint8_t* source, uint8_t* destination,
                        int32_t width, int32_t height);

// DrawRepeatingCubes as indices, for a frame that fits: luma sample i of
// the output is source luma sample luma[i] (width * height entries), and
// sample j of either chroma plane is sample chroma[j] of the same plane
// ((width / 2) * (height / 2) entries). Every later write replaces an
// earlier one exactly as in the drawing, chroma samples shared by 2 x 2
// pixels included; a sample the drawing leaves keeps its own index, as in
// DrawRepeatingCubes.
void BuildCubesMap(int32_t width, int32_t height, uint32_t* luma,
                   uint32_t* chroma);

}  // namespace VideoEdit
