#pragma once
// What is checked before PDF data goes to the PDF library, which hangs for
// ever on some damaged files and cannot be interrupted, and how work with the
// library is given a time limit.

#include <QtCore/QByteArray>

#include <functional>

namespace varno {

enum class PdfPageTree {
    Sound,  // followed to its leaves without finding a loop
    Loop,   // a node of the tree is among its own descendants
    Unread, // could not be followed: no catalogue, a node that cannot be found
};

// Follows the page tree of PDF data from the catalogue (the last /Root) along
// /Kids, through plain objects and Flate-compressed object streams; where an
// object is defined more than once, the last definition counts. Reads at most
// 64 MB out of object streams.
PdfPageTree checkPdfPageTree(const QByteArray& data);

// Runs work on a thread of its own and waits up to seconds for it. False
// when it has not finished by then: it is abandoned, to finish (or not) on
// its own, so work must own or share everything it touches.
bool runPdfWorkWithin(double seconds, std::function<void()> work);

// True while abandoned work has not finished. The PDF library serves one
// caller at a time, so anything else asked of it meanwhile would wait as
// long: callers refuse instead.
bool isPdfLibraryStuck();

// How long the PDF pictures of the image model may keep the library, in
// real time: to open a document, and to measure or draw one page. Past that
// the picture gives nothing (logged). Process-wide; tests shorten them.
struct PdfPictureTimeLimits {
    double openSeconds = 15.0;
    double pageSeconds = 20.0;
};
void setPdfPictureTimeLimits(const PdfPictureTimeLimits& limits);
PdfPictureTimeLimits pdfPictureTimeLimits();

} // namespace varno
